# kestrel_h264_clip(<target> OUTPUT <file> SIZE <WxH> [RATE <fps>] [SECONDS <s>]
#                   [GOP <pictures>] [BITRATE <rate>])
#
# Generates an H.264 clip in Annex B form with Debian's ffmpeg and libx264 at
# build time (target <target>, part of ALL): FFmpeg's testsrc2 picture, 4:2:0,
# one slice per picture, no B pictures, SPS and PPS in front of every key
# picture, a key picture every GOP pictures. This is the stream the simulated
# camera serves on its RTSP ports.

find_program(KESTREL_FFMPEG_EXECUTABLE ffmpeg)

# Runs Debian's ffmpeg on FFmpeg's testsrc2 picture with the given coding
# options at build time: <target> (part of ALL) makes <output>.
#
# A clip is the same on every machine: one thread for the filters and one for
# the encoder (the encoders otherwise take as many slice or frame threads as
# the machine has processors, and code the pictures differently), bit-exact
# mode (no encoder or muxer version text in the stream) and the C locale and
# UTC for ffmpeg itself.
function(_kestrel_testsrc_clip target output size rate seconds what)
  if(NOT KESTREL_FFMPEG_EXECUTABLE)
    message(WARNING "ffmpeg not found: ${output} is not generated")
    add_custom_target(${target})
    return()
  endif()
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C TZ=UTC
            ${KESTREL_FFMPEG_EXECUTABLE} -nostdin -hide_banner -loglevel error -y -filter_threads 1
            -f lavfi -i testsrc2=size=${size}:rate=${rate} -t ${seconds}
            -threads 1 -flags +bitexact -fflags +bitexact ${ARGN} ${output}
    COMMENT "Generating the ${what} clip ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The defaults of a clip's options in the calling function: 25 pictures a
# second, <seconds> seconds, a key picture every 12.
macro(_kestrel_clip_defaults seconds)
  if(NOT C_RATE)
    set(C_RATE 25)
  endif()
  if(NOT C_SECONDS)
    set(C_SECONDS ${seconds})
  endif()
  if(NOT C_GOP)
    set(C_GOP 12)
  endif()
endmacro()

function(kestrel_h264_clip target)
  cmake_parse_arguments(C "" "OUTPUT;SIZE;RATE;SECONDS;GOP;BITRATE" "" ${ARGN})
  _kestrel_clip_defaults(4)
  set(rate)
  if(C_BITRATE)
    set(rate -b:v ${C_BITRATE} -maxrate ${C_BITRATE} -bufsize ${C_BITRATE})
  endif()
  _kestrel_testsrc_clip(${target} ${C_OUTPUT} ${C_SIZE} ${C_RATE} ${C_SECONDS} H.264
                        -c:v libx264 -pix_fmt yuv420p -preset veryfast -bf 0 -g ${C_GOP} -keyint_min ${C_GOP}
                        -sc_threshold 0 ${rate} -x264-params slices=1:repeat-headers=1 -f h264)
endfunction()

# kestrel_media_clip(<target> OUTPUT <file> SIZE <WxH> CODEC mpeg4|mjpeg
#                    [RATE <fps>] [SECONDS <s>] [GOP <pictures>])
#
# The same picture as an MPEG-4 part 2 elementary stream (simple profile, no
# B pictures, a key picture every GOP pictures; the configuration headers lead
# the stream) or as baseline JPEG pictures one after the other (4:2:0, the
# standard Huffman tables). The camera streams them as RTP MP4V-ES and RTP/JPEG.
function(kestrel_media_clip target)
  cmake_parse_arguments(C "" "OUTPUT;SIZE;CODEC;RATE;SECONDS;GOP" "" ${ARGN})
  _kestrel_clip_defaults(2)
  if(C_CODEC STREQUAL "mpeg4")
    set(codec -c:v mpeg4 -pix_fmt yuv420p -bf 0 -g ${C_GOP} -q:v 4 -f m4v)
  elseif(C_CODEC STREQUAL "mjpeg")
    set(codec -c:v mjpeg -pix_fmt yuvj420p -q:v 5 -huffman default -f mjpeg)
  else()
    message(FATAL_ERROR "kestrel_media_clip: unknown CODEC ${C_CODEC}")
  endif()
  _kestrel_testsrc_clip(${target} ${C_OUTPUT} ${C_SIZE} ${C_RATE} ${C_SECONDS} ${C_CODEC} ${codec})
endfunction()
