# Our own small DOS programs (tests/dos/*.asm), assembled with nasm at build time for the tests and
# the benchmarks of starting DOS programs through DOSBox.
set(LIVRIX_DOS_PROGRAM_SOURCES "${CMAKE_CURRENT_LIST_DIR}/../tests/dos")
find_program(LIVRIX_NASM nasm)

# livrix_assemble_dos_programs(OUTPUTS DIR PROGRAM...): a rule for each PROGRAM.com in DIR; the list
# of their paths goes to OUTPUTS. Without nasm no rule is made and OUTPUTS is empty.
function(livrix_assemble_dos_programs outputs dir)
  set(built)
  if(LIVRIX_NASM)
    foreach(program IN LISTS ARGN)
      set(source "${LIVRIX_DOS_PROGRAM_SOURCES}/${program}.asm")
      add_custom_command(OUTPUT "${dir}/${program}.com"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND "${LIVRIX_NASM}" -f bin -I "${LIVRIX_DOS_PROGRAM_SOURCES}/" -o "${dir}/${program}.com" "${source}"
        DEPENDS "${source}" "${LIVRIX_DOS_PROGRAM_SOURCES}/dos.inc"
        VERBATIM)
      list(APPEND built "${dir}/${program}.com")
    endforeach()
  endif()
  set(${outputs} "${built}" PARENT_SCOPE)
endfunction()
