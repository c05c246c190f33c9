// Including every public scene header brings in no window classes: the scene names the device's window
// only by a forward declaration, so code that merely holds frames and meshes compiles without QtGui's
// window headers. A regression fails the build of this test.
#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/CD3DPick.h"
#include "scene/D3DShaders.h"
#include "scene/D3DXMesh.h"
#include "scene/SceneError.h"
#include "scene/XFilePrefetch.h"

#if defined(QWINDOW_H) || defined(QBACKINGSTORE_H) || defined(QGUIAPPLICATION_H)
#error "a public scene header pulls in the device window's headers"
#endif
