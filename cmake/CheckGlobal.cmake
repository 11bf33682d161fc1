# cmake -DVELUMAR_SRC=<src folder> -DVELUMAR_LISTA=<allow-list> -P cmake/CheckGlobal.cmake
# Fails, naming each file, when module code reaches the service object instead of the
# context it is handed (host/uContextoChamada.h): a file of src/ outside the host and the
# composition root (main.cpp, uRegistroClasses.*, uGanchos.*) that names `VelumarServidor`,
# `Servidor()`, `conexoessessao::`, `vendasconexoes::` or `ParametroGlobal()`, or creates a
# module without passing a context on (`Create<TSMX>()`). The files that still do are
# listed in the allow-list (one path under src/ a line, `#` starts a comment), which may
# only shrink: a listed file that no longer reaches the service object fails too, so the
# list is always exactly the files left to convert.
if(NOT VELUMAR_SRC OR NOT VELUMAR_LISTA)
  message(FATAL_ERROR "VELUMAR_SRC or VELUMAR_LISTA not set")
endif()
get_filename_component(VELUMAR_SRC ${VELUMAR_SRC} ABSOLUTE)
# A line is first picked by the names, then matched whole-word (TrabalhoDoServidor() and
# "SvcVelumarServidor.ini" are not the service object).
set(nomes "VelumarServidor|Servidor[(][)]|conexoessessao::|vendasconexoes::|ParametroGlobal[(][)]|Create<[A-Za-z0-9_:]+>[(][)]")
set(alcance "[^A-Za-z0-9_](VelumarServidor[^A-Za-z0-9_]|Servidor[(][)]|conexoessessao::|vendasconexoes::|ParametroGlobal[(][)]|Create<[A-Za-z0-9_:]+>[(][)])")

file(STRINGS ${VELUMAR_LISTA} linhas)
set(listados "")
foreach(linha ${linhas})
  string(REGEX REPLACE "#.*" "" linha "${linha}")
  string(STRIP "${linha}" linha)
  if(NOT linha STREQUAL "")
    list(APPEND listados ${linha})
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${VELUMAR_SRC} ${VELUMAR_SRC}/*.h ${VELUMAR_SRC}/*.cpp)
list(SORT files)
set(faults "")
set(alcancam "")
set(linhas_total 0)
foreach(rel ${files})
  if(rel MATCHES "^host/" OR rel MATCHES "^(main[.]cpp|uRegistroClasses[.]|uGanchos[.])")
    continue()
  endif()
  file(STRINGS ${VELUMAR_SRC}/${rel} candidatas REGEX "${nomes}")
  set(n 0)
  foreach(linha IN LISTS candidatas)
    if(" ${linha} " MATCHES "${alcance}")
      if(n EQUAL 0)
        string(STRIP "${linha}" primeira)
      endif()
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  if(n GREATER 0)
    list(APPEND alcancam ${rel})
    math(EXPR linhas_total "${linhas_total} + ${n}")
    list(FIND listados ${rel} at)
    if(at EQUAL -1)
      string(APPEND faults "  src/${rel} reaches the service object and is not on the list: ${primeira}\n")
    endif()
  endif()
endforeach()
foreach(rel ${listados})
  list(FIND alcancam ${rel} at)
  if(at EQUAL -1)
    string(APPEND faults "  src/${rel} is on the list but no longer reaches the service object: take it off\n")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Module code reaches the service object instead of its context "
                      "(host/uContextoChamada.h; allow-list ${VELUMAR_LISTA}):\n${faults}")
endif()
list(LENGTH alcancam n)
message(STATUS "${n} listed files still reach the service object (${linhas_total} lines)")
