# Runs the regression check over the fixture set, whose stand-in front end claims a model of
# our choice per problem: the right algebraic model passes, the wrong root fails the run, and
# one the exact check cannot decide passes only through its allowance row.
#   cmake -DJAVA=java -DCLASS_PATH=a.jar:b.jar -DMAIN=class -DPYTHON=/usr/bin/python3
#         -DFIXTURES=dir -DCHECKER=script.py -DWORK=dir -P check_fixture_set.cmake
set(set_dir ${FIXTURES}/set)
execute_process(
  COMMAND ${JAVA} -cp ${CLASS_PATH} ${MAIN} --set ${set_dir}
          --allowances ${set_dir}/allowances.md --checker cvc5 --exact-checker ${CHECKER}
          --python ${PYTHON} --work ${WORK} --timeout 120
          -- /bin/sh ${set_dir}/claimed_model.sh
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code EQUAL 1)
  message(FATAL_ERROR "exit status ${code}, not 1: the wrong model must fail the run")
endif()
foreach(line
    "ok   QF_NRA/001.smt2: sat (model checked exactly)"
    "FAIL QF_NRA/002.smt2: bad model (the exact checker answers 'wrong: assertion 2 is false: (< y 0)'"
    "ok   QF_NRA/003.smt2: sat (model check unknown: a quantifier)"
    "3 problems, 1 failed")
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the output: ${line}")
  endif()
endforeach()
