# Called by the bench/smoke test: a fresh small profile, then one pass of every benchmark.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
    COMMAND "${MAKE_PROFILE}" --documents "${WORK}/Documents" --size 2000 --seed 20
    RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "the profile generator failed (${made})")
endif()
execute_process(
    COMMAND "${BENCH}" --documents "${WORK}/Documents" --smoke
        "--benchmark_out=${WORK}/results.json" --benchmark_out_format=json
    RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
    message(FATAL_ERROR "the benchmarks failed (${ran})")
endif()
file(READ "${WORK}/results.json" results)
if(results MATCHES "\"error_occurred\": true")
    message(FATAL_ERROR "a benchmark reported an error")
endif()
file(REMOVE_RECURSE "${WORK}")
