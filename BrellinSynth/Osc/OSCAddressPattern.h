#pragma once
// OSC 1.0 address-pattern matching, with which the server picks the handlers
// for a message: "?" is one character other than "/", "*" a run of them
// (shortest first), "[...]" one character of a set ("!" first negates it, "a-z"
// is a range, "-" elsewhere itself), "{a,b}" the first alternative that fits
// (taken for good; nested braces are literal text). Characters are bytes:
// addresses outside ASCII compare byte by byte.
//
// The address comes from the network, so the cost is bounded: what the rest
// of a pattern gives after a "*" from one address position is remembered, and
// a match costs at most about pattern length times address length steps.
#include <string_view>

namespace brellin {

bool matches(std::string_view pattern, std::string_view address);

}  // namespace brellin
