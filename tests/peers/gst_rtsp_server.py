#!/usr/bin/python3
"""An RTSP camera stream served by GStreamer's RTSP server (Debian's
gir1.2-gst-rtsp-server-1.0 through python3-gi): mount "/h264", one H.264
track with the control name "track1" (x264enc, rtph264pay), digest
authorisation, RTP interleaved on TCP only.

    gst_rtsp_server.py --address 127.0.0.x [--port 8557] [--user admin]
                       [--password admin] [--seconds 120]

Prints "READY <port>" once it listens and ends after --seconds, on SIGTERM
or when its standard input closes (so it never outlives the test that
started it).
"""
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

ROLE = "camera-user"
PIPELINE = (
    "( videotestsrc is-live=true pattern=ball "
    "! video/x-raw,width=640,height=360,framerate=25/1,format=I420 "
    "! x264enc tune=zerolatency sliced-threads=false speed-preset=ultrafast key-int-max=12 bframes=0 "
    "! video/x-h264,profile=constrained-baseline "
    "! rtph264pay name=pay0 pt=96 config-interval=1 )"
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, default=8557)
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="admin")
    parser.add_argument("--seconds", type=int, default=120)
    args = parser.parse_args()
    if not args.address.startswith("127."):
        parser.error("the server binds loopback addresses only")

    Gst.init(None)
    loop = GLib.MainLoop()

    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))

    auth = GstRtspServer.RTSPAuth()
    auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, ROLE)
    auth.add_digest(args.user, args.password, token)
    server.set_auth(auth)

    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(PIPELINE)
    factory.set_shared(True)
    factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
    permissions = GstRtspServer.RTSPPermissions()
    permissions.add_permission_for_role(ROLE, GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
    permissions.add_permission_for_role(ROLE, GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
    factory.set_permissions(permissions)

    def configure(_factory, media):
        for i in range(media.n_streams()):
            media.get_stream(i).set_control("track1")

    factory.connect("media-configure", configure)
    server.get_mount_points().add_factory("/h264", factory)

    if server.attach(None) == 0:
        print("cannot listen on %s:%d" % (args.address, args.port), file=sys.stderr)
        return 1

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.timeout_add_seconds(args.seconds, loop.quit)
    # The test that started this server closes our standard input when it ends.
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.HUP | GLib.IOCondition.IN | GLib.IOCondition.ERR,
                      lambda *_: loop.quit() or False)
    print("READY %d" % server.get_bound_port(), flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
