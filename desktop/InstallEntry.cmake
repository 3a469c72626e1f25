# Installs the desktop entry with Exec naming the installed program by its
# full path. Run by cmake --install, after FONEL_ENTRY_IN, FONEL_ENTRY_OUT,
# FONEL_BINDIR and FONEL_APPSDIR are set.
if(IS_ABSOLUTE "${FONEL_BINDIR}")
  set(program "${FONEL_BINDIR}/fonel")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${FONEL_BINDIR}/fonel")
endif()
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(exec "${program}")
else()
  # A path with other characters is quoted as the desktop entry format asks:
  # \ " ` $ escaped inside the quotes, each backslash doubled again for the
  # string value, and % written twice.
  set(q "${program}")
  string(REPLACE "\\" "\\\\\\\\" q "${q}")
  string(REPLACE "\"" "\\\\\"" q "${q}")
  string(REPLACE "`" "\\\\`" q "${q}")
  string(REPLACE "$" "\\\\$" q "${q}")
  string(REPLACE "%" "%%" q "${q}")
  set(exec "\"${q}\"")
endif()
file(READ "${FONEL_ENTRY_IN}" entry)
string(FIND "${entry}" "\nExec=fonel %f\n" at)
if(at LESS 0)
  message(FATAL_ERROR "${FONEL_ENTRY_IN} has no line Exec=fonel %f")
endif()
string(REPLACE "\nExec=fonel %f\n" "\nExec=${exec} %f\n" entry "${entry}")
file(WRITE "${FONEL_ENTRY_OUT}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FONEL_APPSDIR}" TYPE FILE FILES "${FONEL_ENTRY_OUT}")
