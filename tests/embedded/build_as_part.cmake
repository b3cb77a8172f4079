# cmake -DOUTER=... -DTREE=... -DBUILD=... -DGENERATOR=... -DCXX=... [-DLAUNCHER=...] -P build_as_part.cmake
# Configures the outer project in a fresh folder and builds the stand-in converter there: configuring
# reads the files of the tree, and the converter needs the version header generated in Livrix's
# binary folder. The converter must land in that folder's tools/ and run.
file(REMOVE_RECURSE "${BUILD}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${OUTER}" -B "${BUILD}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
          -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DLIVRIX_TREE=${TREE}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the outer project does not configure")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target varnex RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the converter does not build as part of the outer project")
endif()
set(converter "${BUILD}/livrix/tools/varnex")
if(NOT EXISTS "${converter}")
  message(FATAL_ERROR "the converter is not in Livrix's own build folder (${converter})")
endif()
execute_process(COMMAND "${converter}" --version OUTPUT_VARIABLE version RESULT_VARIABLE failed)
if(failed OR NOT version MATCHES "^varnex ")
  message(FATAL_ERROR "the converter does not run: ${version}")
endif()
file(REMOVE_RECURSE "${BUILD}")
