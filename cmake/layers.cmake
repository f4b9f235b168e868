# The include layers, enforced by the compiler. A target names its layer with
# ostrevin_layer(); its include path then holds one root for its own layer and
# one for each layer below it, never the tree's root, so an include that
# points up the layers names a file the compiler cannot find. Each root is a
# folder of the build tree holding one symbolic link to the layer's source
# folder (layers/engine/OstrevinService/engine -> the sources), so includes
# keep their spelling from the tree's root. tools/check_layers.py reads this
# table too and also judges relative includes ("../x.h"), which the compiler
# resolves beside the including file.

# layer        folder                        the layers below it that it may include
set(OSTREVIN_LAYERS
  "include      include"
  "common       common                        include"
  "ctp          ctp                           common include"
  "core         OstrevinService/core          common include"
  "engine       OstrevinService/engine        core common include ctp"
  "service      OstrevinService/service       engine core common include ctp"
  "test_support OstrevinService/test_support  core common include"
  "plotwick     Plotwick                      common include"
  "velquist     Velquist                      common include"
  "fuzz         fuzz                          service engine core common include ctp"
  "bench        bench                         service engine core common include ctp test_support plotwick velquist"
)

# Host-facing headers are spelt from include/ itself ("ostrevin/records.h");
# every other layer from the tree's root, through its link.
foreach(row ${OSTREVIN_LAYERS})
  string(REGEX REPLACE " +" ";" row "${row}")
  list(POP_FRONT row layer folder)
  set(OSTREVIN_LAYER_SEES_${layer} ${layer} ${row})
  if(layer STREQUAL "include")
    set(OSTREVIN_LAYER_ROOT_${layer} ${PROJECT_SOURCE_DIR}/include)
  else()
    set(root ${PROJECT_BINARY_DIR}/layers/${layer})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    set(OSTREVIN_LAYER_ROOT_${layer} ${root})
  endif()
endforeach()

# ostrevin_layer(target layer): the target's sources sit in layer; it and the
# targets that link it include from that layer and the layers below it.
function(ostrevin_layer target layer)
  if(NOT DEFINED OSTREVIN_LAYER_SEES_${layer})
    message(FATAL_ERROR "ostrevin_layer(${target}): no layer '${layer}' in cmake/layers.cmake")
  endif()
  set(roots "")
  foreach(l ${OSTREVIN_LAYER_SEES_${layer}})
    list(APPEND roots ${OSTREVIN_LAYER_ROOT_${l}})
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${roots})
  else()
    target_include_directories(${target} PUBLIC ${roots})
  endif()
endfunction()
