#!/bin/sh
# Remakes the short clips the development backend serves as media: H.264 in MP4 with the index at
# the front (so a player can start before the end arrives) and a key frame every second (so seeks
# land quickly). Needs gst-launch-1.0 with x264enc (gstreamer1.0-tools, gstreamer1.0-plugins-ugly);
# the clips are committed, so nothing else ever runs this.
#
#   original.mp4  640×360, what a media path without a quality serves
#   360.mp4       640×360, the "?quality=360" variant
#   720.mp4       1280×720, the "?quality=720" variant
#
# usage: make_clips.sh [folder]   (default: beside this script)
set -eu
out=${1:-$(dirname "$0")}
frames=90 # three seconds at 30 frames a second

clip() { # name width height pattern bitrate(kbit/s)
  gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern="$4" \
    ! "video/x-raw,width=$2,height=$3,framerate=30/1" \
    ! x264enc bitrate="$5" key-int-max=30 speed-preset=medium tune=zerolatency \
    ! "video/x-h264,profile=main" ! h264parse \
    ! mp4mux faststart=true ! filesink location="$out/$1.mp4"
}

clip original 640 360 ball 200
clip 360 640 360 smpte 200
clip 720 1280 720 smpte 400
