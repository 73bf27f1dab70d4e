// Boost.Asio and Boost.Beast are compiled once, here; every other source includes their headers
// in separate-compilation mode, which keeps each file of the LAN server quick to build.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
