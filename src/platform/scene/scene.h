#pragma once
// The scene and object runtime.
//
// A Scene is a tree of SceneObjects under one root; objects carry Components (screen
// classes of the game and the widgets of the UI toolkit are both components). The Runtime
// owns the current scene, the scheduler of tasks, the registry of component classes, the
// layout library (scenes and templates read from layout files) and the services the game
// reaches the platform through.
//
// The include for users of the scene library. Its parts, one concern each:
//   registry.h       component classes: fields, methods, layout contracts (ComponentRegistry)
//   component.h      Component, ObjectHandle, component_of
//   scene_object.h   SceneObject and Scene
//   runtime.h        the Runtime, the component lifecycle and the steps of one frame
//   layout_checks.h  button actions bound from layouts (and, in its source, check_layouts)
//   scene_inl.h      their templates
// The sources: registry.cpp, component.cpp, scene_object.cpp, runtime.cpp (the frame),
// layout_checks.cpp, and the scene library's own scene_ops.h with scene_ops.cpp (the
// lifecycle's delivery over the tree) and build.cpp (objects built from layouts).

#include "platform/scene/registry.h"
#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/runtime.h"
#include "platform/scene/layout_checks.h"
