# Labels of single tests, read by ctest after the discovered tests are defined. ctest passes
# over a name it does not know, so labels.EveryLabelledTestExists checks the names.
#   slow        ten seconds or more each: `ctest --preset quick` leaves them out
#   quarantine  fails now and then for a cause not yet understood: scripts/test.sh runs these
#               apart and once more when they fail, every other test has one run
set(quenbrook_test_labels
  "module.Registration.ConcurrentRegistrationsLeaveTheTreeWholeOrAbsent|slow"
  "module.Registration.AFailureAtAnyWriteLeavesTheStoreAsItWas|slow"
  "host.VellumCollections.ShowListsEveryFrameOfATagOfManySmallFrames|slow"
  "typelib.DamagedTypeLibTest.EveryTruncationFailsWithADocumentedStatus|slow"
  # Failed once under heavy load; hundreds of runs since, alone and four at a time, passed.
  # A failing child prints the registry's status (create's expectation) and the round.
  "registry.Store.ProcessesCreatingItAtOnceAllWrite|quarantine")
# tests/presets/labelled_tests_exist.cmake reads the table alone.
if(DEFINED CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

foreach(entry IN LISTS quenbrook_test_labels)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 test)
  list(GET fields 1 label)
  list(APPEND "labels_of_${test}" ${label})
  list(APPEND labelled_tests ${test})
endforeach()
list(REMOVE_DUPLICATES labelled_tests)
foreach(test IN LISTS labelled_tests)
  set_tests_properties("${test}" PROPERTIES LABELS "${labels_of_${test}}")
endforeach()
