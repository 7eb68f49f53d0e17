# The browser build's side of the one CMake project: link options for the
# game executable (tilecast.js + tilecast.wasm + tilecast.data) and our own
# page beside them. Included from CMakeLists.txt when configured with emcmake.

# The page calls these; the runtime's FS writes the files the page hands over.
set(TILECAST_WEB_EXPORTS "['_main','_web_open_map','_web_download_map','_web_resize']")
set(TILECAST_WEB_RUNTIME "['FS','ccall']")

target_link_options(tilecast PRIVATE
  # WebGL2 is OpenGL ES 3.0; the game needs nothing of 3.1.
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  # Function names in the module: a crash in the browser's console says where.
  --profiling-funcs
  -sENVIRONMENT=web
  # The page keeps running after main returns: the browser calls each frame.
  -sEXIT_RUNTIME=0
  -sEXPORTED_FUNCTIONS=${TILECAST_WEB_EXPORTS}
  -sEXPORTED_RUNTIME_METHODS=${TILECAST_WEB_RUNTIME}
  # SDL's Web Audio backend calls these; Emscripten 3.1.6 leaves them out
  # otherwise. From a file: CMake's link script would double their dollars.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json
  # Saved maps live in IndexedDB (mounted at /maps by init).
  -lidbfs.js
  # The asset folders at the file system's root, found there as beside the program.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/shaders@/shaders"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/textures@/textures"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/fonts@/fonts"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/sounds@/sounds"
  # The demo village the page opens on; beside, not in, /maps, which the
  # saved maps' IndexedDB folder covers once mounted.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/maps@/demo")
set_target_properties(tilecast PROPERTIES SUFFIX ".js")
# Assets edited after a build are packed again.
file(GLOB_RECURSE TILECAST_WEB_ASSETS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/shaders/* ${CMAKE_SOURCE_DIR}/textures/* ${CMAKE_SOURCE_DIR}/fonts/* ${CMAKE_SOURCE_DIR}/sounds/*
  ${CMAKE_SOURCE_DIR}/maps/*)
set_property(TARGET tilecast APPEND PROPERTY LINK_DEPENDS ${TILECAST_WEB_ASSETS})

# Our page (Debian's emcc cannot write its own .html output).
configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
