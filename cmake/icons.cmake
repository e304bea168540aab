# The application icon in every size the build needs (the embedded favicon and web-manifest
# icons, the hicolor theme's PNGs), rendered by rsvg-convert from the one drawn SVG;
# favicon.ico is assembled from its 16, 32 and 48 pixel images by icotool.
find_program(PENLORE_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PENLORE_ICOTOOL icotool REQUIRED)
set(PENLORE_ICON_SVG "${PROJECT_SOURCE_DIR}/packaging/com.vantrel.penlore.svg")
set(PENLORE_ICONS_DIR "${PROJECT_BINARY_DIR}/host/icons")
# Hicolor's usual sizes and those the web manifest lists.
set(PENLORE_HICOLOR_SIZES 16 22 24 32 48 64 128 256 512)
set(PENLORE_ICON_SIZES 16 22 24 32 48 64 72 96 128 144 152 192 256 384 512)

function(penlore_render_icons target)
  set(outputs)
  foreach(size ${PENLORE_ICON_SIZES})
    set(png "${PENLORE_ICONS_DIR}/icon-${size}x${size}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${PENLORE_ICONS_DIR}"
      COMMAND "${PENLORE_RSVG_CONVERT}" --width ${size} --height ${size} --format png
              --output "${png}" "${PENLORE_ICON_SVG}"
      DEPENDS "${PENLORE_ICON_SVG}"
      VERBATIM)
    list(APPEND outputs "${png}")
  endforeach()
  set(ico "${PENLORE_ICONS_DIR}/favicon.ico")
  add_custom_command(OUTPUT "${ico}"
    COMMAND "${PENLORE_ICOTOOL}" --create --output "${ico}" --raw "${PENLORE_ICONS_DIR}/icon-16x16.png"
            --raw "${PENLORE_ICONS_DIR}/icon-32x32.png" --raw "${PENLORE_ICONS_DIR}/icon-48x48.png"
    DEPENDS "${PENLORE_ICONS_DIR}/icon-16x16.png" "${PENLORE_ICONS_DIR}/icon-32x32.png"
            "${PENLORE_ICONS_DIR}/icon-48x48.png"
    VERBATIM)
  list(APPEND outputs "${ico}")
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
