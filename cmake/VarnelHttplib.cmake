# cpp-httplib for every target that includes httplib.h: the hub server and the
# tests' HTTP doubles. Its classes differ in layout with and without OpenSSL
# support, so all of them link this one target and are built with the same
# setting (the headers that include httplib.h refuse any other).
include_guard(GLOBAL)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(varnel_httplib INTERFACE)
target_link_libraries(varnel_httplib INTERFACE PkgConfig::CPP_HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(varnel_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
