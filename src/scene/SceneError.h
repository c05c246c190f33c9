#pragma once
// What the scene-graph classes raise for a call that cannot be carried out (an index outside a list, an
// operation on a mesh without geometry). A recursive walk lets it pass, ending the walk; what was done
// before stays done.

#include <stdexcept>
#include <string>

namespace morvane {

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace morvane
