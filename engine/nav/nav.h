// Path finding: navmesh, crowd and the unit components that use them.
#pragma once

#include "engine/nav/local_avoidance.h"
#include "engine/nav/nav_surface.h"
#include "engine/nav/navigation.h"
#include "engine/nav/path_follower.h"
#include "engine/nav/seeker.h"
