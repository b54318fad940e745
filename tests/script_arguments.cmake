# For the test scripts run with cmake -P: stops with a clear line when one
# of the variables a script is called with is not set.
function(require_variables)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${var} is not set")
    endif()
  endforeach()
endfunction()
