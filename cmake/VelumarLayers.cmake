# The layers of src/, lowest first. A library may include the headers of, and link, only
# its own layer and the layers below it; a module that needs something of a higher one
# takes it as a hook the composition root sets at start (src/uGanchos.cpp).
#
#   platform   src/platform/*  our layer in place of the platform, no business code
#   fiscal     src/fiscal      the fiscal-file signer (EAD), Bloco X files and web-service client; needs only the platform
#   base       src/base        utility routines and transfer types
#   host       src/host        the service object, logs, parameters, login, users; no module
#   orm        src/orm
#   stock      src/stock
#   pricing    src/pricing
#   schedules  src/schedules   trips, seat maps, the one seat guard
#   persons    src/persons
#   sales      src/sales
#   payments   src/payments
#   bpe        src/bpe
#   alp        src/alp        the ALP travel authorisations
#   parcels    src/parcels
#   agency     src/agency     the agency back office
#   pafecf     src/pafecf     the fiscal point of sale's module (printer look-up, sales' cancellation record)
#   root       src/*.cpp, src/*.h, src/tools: the program, its class table, the tools
#
# Used by the configure step (links, velumar_check_layer_links) and by the test
# CamadasDasBibliotecas (includes, cmake/CheckLayers.cmake).
set(VELUMAR_LAYERS platform fiscal base host orm stock pricing schedules persons sales payments bpe alp parcels agency pafecf root)

# The layer of a path under src/ ("host/uSMContainer.h", "main.cpp"); "" when none.
function(velumar_layer_of_path rel out)
  if(NOT rel MATCHES "/")
    set(${out} root PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[^/]+" first "${rel}")
  if(first STREQUAL "tools")
    set(first root)
  endif()
  list(FIND VELUMAR_LAYERS "${first}" at)
  if(at EQUAL -1)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} ${first} PARENT_SCOPE)
  endif()
endfunction()

# The layer of a library target (velumar_platform_db, velumar_sales, velumar_classes); "".
function(velumar_layer_of_target target out)
  set(layer "")
  if(target MATCHES "^velumar_platform")
    set(layer platform)
  elseif(target STREQUAL "velumar_classes")
    set(layer root)
  elseif(target MATCHES "^velumar_(.+)$")
    list(FIND VELUMAR_LAYERS "${CMAKE_MATCH_1}" at)
    if(NOT at EQUAL -1)
      set(layer ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Fails the configure step when a library of a layer links a library of a higher one.
function(velumar_check_layer_links)
  get_property(libs GLOBAL PROPERTY VELUMAR_PLATFORM_LIBS)
  get_property(business GLOBAL PROPERTY VELUMAR_BUSINESS_LIBS)
  list(APPEND libs ${business})
  foreach(lib ${libs})
    velumar_layer_of_target(${lib} layer)
    if(layer STREQUAL "")
      continue()
    endif()
    list(FIND VELUMAR_LAYERS ${layer} rank)
    get_target_property(type ${lib} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${lib} LINK_LIBRARIES)
    endif()
    get_target_property(ideps ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(dep ${deps} ${ideps})
      velumar_layer_of_target("${dep}" dep_layer)
      if(dep_layer STREQUAL "")
        continue()
      endif()
      list(FIND VELUMAR_LAYERS ${dep_layer} dep_rank)
      if(dep_rank GREATER rank)
        message(FATAL_ERROR "${lib} (layer ${layer}) links ${dep} (layer ${dep_layer}), a higher layer: "
                            "see cmake/VelumarLayers.cmake")
      endif()
    endforeach()
  endforeach()
endfunction()
