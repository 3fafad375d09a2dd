// Boost.URL built into this library (header-only use), as Debian ships no compiled library of it.
#include <boost/url/src.hpp>
