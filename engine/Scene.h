// The root of what the director shows; as large as the visible area.
#pragma once

#include "engine/Node.h"

namespace engine {

class Scene : public Node {
public:
    static RefPtr<Scene> create() { return createInitialized<Scene>(); }
    bool init() override;
};

} // namespace engine
