# kestrel_h264_clip(<target> OUTPUT <file> SIZE <WxH> [RATE <fps>] [SECONDS <s>]
#                   [GOP <pictures>] [BITRATE <rate>])
#
# Generates an H.264 clip in Annex B form with Debian's ffmpeg and libx264 at
# build time (target <target>, part of ALL): FFmpeg's testsrc2 picture, 4:2:0,
# one slice per picture, no B pictures, SPS and PPS in front of every key
# picture, a key picture every GOP pictures. This is the stream the simulated
# camera serves on its RTSP ports.

find_program(KESTREL_FFMPEG_EXECUTABLE ffmpeg)

function(kestrel_h264_clip target)
  cmake_parse_arguments(C "" "OUTPUT;SIZE;RATE;SECONDS;GOP;BITRATE" "" ${ARGN})
  if(NOT C_RATE)
    set(C_RATE 25)
  endif()
  if(NOT C_SECONDS)
    set(C_SECONDS 4)
  endif()
  if(NOT C_GOP)
    set(C_GOP 12)
  endif()
  set(rate)
  if(C_BITRATE)
    set(rate -b:v ${C_BITRATE} -maxrate ${C_BITRATE} -bufsize ${C_BITRATE})
  endif()
  if(NOT KESTREL_FFMPEG_EXECUTABLE)
    message(WARNING "ffmpeg not found: ${C_OUTPUT} is not generated and the RTSP ports answer 404")
    add_custom_target(${target})
    return()
  endif()
  get_filename_component(dir ${C_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${C_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${KESTREL_FFMPEG_EXECUTABLE} -nostdin -hide_banner -loglevel error -y
            -f lavfi -i testsrc2=size=${C_SIZE}:rate=${C_RATE} -t ${C_SECONDS}
            -c:v libx264 -pix_fmt yuv420p -preset veryfast -bf 0 -g ${C_GOP} -keyint_min ${C_GOP}
            -sc_threshold 0 ${rate} -x264-params slices=1:repeat-headers=1 -f h264 ${C_OUTPUT}
    COMMENT "Generating the H.264 clip ${C_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${C_OUTPUT})
endfunction()
