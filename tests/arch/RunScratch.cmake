# Configures the scratch project for one variant in a folder of this run's
# own, made by mktemp and removed after: two runs of the suite from one
# build would otherwise configure the same folder at once. What the
# configure step printed is printed again for the test's expression.
execute_process(COMMAND mktemp -d "${WORK_BASE}-XXXXXX" OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR work STREQUAL "")
  message(FATAL_ERROR "no folder of its own for the scratch project")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_TYPE
                  ${CMAKE_COMMAND} -S ${SCRATCH} -B ${work} -G Ninja -DVARIANT=${VARIANT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${work}")
message("${out}${err}")
