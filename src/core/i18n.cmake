# The safe formatter for format strings from data and from the user.
target_sources(varnel_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SafeFormat.cpp)
