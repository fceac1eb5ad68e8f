// Whether the calling thread is one of a connection's own worker threads.
#pragma once

namespace jxlpr {

class NET_AVPlayer;

// True inside a callback made by the connection's push channel, liveness
// check, video source or display thread.
bool OnConnectionThread(NET_AVPlayer& connection);

} // namespace jxlpr
