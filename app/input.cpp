// The event handler, key handling, mouse-look, orbit and object turning.
#include "app/input.h"

#include <GL/gl.h>

#include <cmath>

#include "scene/camera.h"
#include "core/math.h"
#include "core/scene.h"
#include "assets/screenshot.h"
#include "scene/object.h"

namespace {

// Narrowed to float so that std::sin and std::cos in Walk use their float overloads.
float Radians(float degrees) { return static_cast<float>(vmath::Radians(degrees)); }

// viewDirty makes RenderScene read the view back before it draws, so code that writes the camera
// fields directly must call this.
void DirtyView(cScene* s) {
    s->viewDirty = 1;
    s->MarkViewDirty();
}

// Forward (sign 1) or backward (sign -1) along the view direction.
void Walk(cScene* s, float sign) {
    // Copied before the step, because CollideCamera takes both the old and the new position.
    float old[3] = {s->cameraPosition[0], s->cameraPosition[1], s->cameraPosition[2]};
    const float p = Radians(s->cameraRotation[0]);
    const float y = Radians(s->cameraRotation[1]);
    const float speed = s->moveSpeed;
    // The stored position is the negated eye, hence the signs. At pitch 40, yaw 0 and speed 30, a
    // forward step adds about 23.0 to z and 19.3 to y, taking the eye from (0, 2000, 2000) to
    // about (0, 1980.7, 1977). The cosine of the pitch keeps the whole step as long as the speed.
    s->cameraPosition[0] -= sign * std::sin(y) * speed * std::cos(p);
    s->cameraPosition[2] += sign * std::cos(y) * speed * std::cos(p);
    s->cameraPosition[1] += sign * speed * std::sin(p);
    DirtyView(s);
    if (s->collide) CollideCamera(s->cameraPosition, old);
}

// SetCameraRotation stores (-x, y, z): pass x negated to keep it.
void TurnCamera(cScene* s, float deltaY) {
    SetCameraRotation(-s->cameraRotation[0], s->cameraRotation[1] + deltaY, s->cameraRotation[2]);
}

// Focus chooses what a drag turns in HandleMouseMove: -2 orbits the camera, -1 turns the view, and
// 0 or more turns the object in that slot. The key steps from -2 to -1 to the picked object and
// back to -2.
void CycleFocus(cScene* s) {
    if (s->focus < -2) {
        s->focus = -1;
    } else if (s->focus == -1) {
        // With no valid object picked, focus stays at -1 and the next press tries again.
        const int picked = PickCentreObject();
        if (picked >= 0 && picked < MAX_SLOTS && s->objects[picked]) s->focus = picked;
    } else if (s->focus >= 0) {
        s->focus = -2;
    } else {
        s->focus = -1;
    }
}

}  // namespace

// Only posts the event; running is cleared when HandleEvent receives it, so the loop ends by the
// same path as for the close box.
void PostClose() {
    PlatformEvent close = {};
    close.type = EVENT_CLOSE;
    PlatformPostEvent(&close);
}

// Letters must be capitals, since virtual-key codes match upper-case ASCII: 'g' would be the code
// of keypad 7.
void FillKeyTable(cScene* s) {
    s->keyBack = VD_VK_DOWN;
    s->keyForward = VD_VK_UP;
    s->keyTurnLeft = VD_VK_LEFT;
    s->keyTurnRight = VD_VK_RIGHT;
    s->keyScreenshot = 'G';
    s->keyQuit = VD_VK_ESCAPE;
    s->keyStereo = 'S';
    s->keyEyeAngleDown = '1';
    s->keyEyeAngleUp = '2';
    s->keyEyeOffsetDown = '3';
    s->keyEyeOffsetUp = '4';
    s->keyFocus = 'C';
    s->keyDrawMode = 'D';
    s->keyGeometry = 'I';
    s->keyInfo = 'F';
}

void HandleKey(int32_t code) {
    cScene* s = gScene;
    if (!s) return;
    // Tested before the keyboardControl check, so the quit key works even with keyboard control
    // off.
    if (code == s->keyQuit && s->window) PostClose();
    if (!s->running || !s->keyboardControl) return;

    if (code == s->keyForward) Walk(s, 1.0f);
    else if (code == s->keyBack) Walk(s, -1.0f);
    else if (code == s->keyTurnRight) TurnCamera(s, s->turnSpeed);
    else if (code == s->keyTurnLeft) TurnCamera(s, -s->turnSpeed);
    else if (code == s->keyScreenshot) SaveScreenshot(s);

    // From here the tests are independent, so a code bound to several of these actions does them
    // all, unlike the chain above.
    if (code == s->keyFocus) CycleFocus(s);
    if (code == s->keyDrawMode)
        SetDrawMode(s, s->drawMode == DRAW_LINES ? DRAW_TRIANGLES : DRAW_LINES);
    // Cycles through 0 to 4; the increment happens only when the key matches.
    if (code == s->keyGeometry && ++s->geometryMode > 4) s->geometryMode = 0;
    if (code == s->keyInfo) s->infoOverlay = !s->infoOverlay;
    if (code == s->keyStereo) s->stereo = !s->stereo;
    // SetUpEye gives the two eyes opposite signs, so one press changes the angle between them by
    // 0.02 degrees, and an offset press changes their distance by 0.1.
    if (code == s->keyEyeAngleDown) s->eyeAngle -= 0.01f;
    if (code == s->keyEyeAngleUp) s->eyeAngle += 0.01f;
    if (code == s->keyEyeOffsetDown) s->eyeOffset -= 0.05f;
    if (code == s->keyEyeOffsetUp) s->eyeOffset += 0.05f;
}

void HandleMouseMove() {
    cScene* s = gScene;
    // Measured from the last handled position, not from where the drag began.
    const int dx = s->mouseX - s->mouseDownX;
    const int dy = s->mouseY - s->mouseDownY;
    if (dx == 0 && dy == 0) return;
    if (s->focus == -2) {
        if (dx != 0) SpinCamera(-dx * s->turnSpeed, 0);
        if (dy != 0) SpinCamera(0, -dy * s->turnSpeed);
    } else if (s->focus == -1) {
        if (dy != 0) {
            // Written straight to the field, where TurnCamera goes through SetCameraRotation, so
            // the view must be marked here.
            s->cameraRotation[0] += dy * s->turnSpeed;
            DirtyView(s);
        }
        if (dx != 0) {
            s->cameraRotation[1] += dx * s->turnSpeed;
            DirtyView(s);
        }
    } else if (s->focus >= 0 && s->focus < MAX_SLOTS && s->objects[s->focus]) {
        cObject* object = s->objects[s->focus];
        object->rotation[0] += dy * s->turnSpeed;
        object->rotation[1] += dx * s->turnSpeed;
        // Rebuilt after both angles have changed. The flag set next lasts until EndFrame clears
        // it.
        BuildTransform(object);
        object->transformChanged = 1;
    }
    // Moved up even when the focused slot is empty, so that each movement counts once and none
    // piles up for a later jump.
    s->mouseDownX = s->mouseX;
    s->mouseDownY = s->mouseY;
}

void HandleEvent(const PlatformEvent& event) {
    cScene* s = gScene;
    if (!s || !s->running) return;
    switch (event.type) {
    case EVENT_RESIZE:
        glFlush();
        Resize(0, -1, -1);
        break;
    case EVENT_CLOSE:
        // RunMainLoop ends on this flag; the window and context are released later, in
        // ShutdownEngine.
        s->running = 0;
        break;
    case EVENT_KEY_DOWN:
        HandleKey(event.key);
        s->mouseButton = event.key;
        break;
    case EVENT_MOUSE_MOVE:
        if (s->mouseButton < 0) {
            // Positions are 16-bit in the scene, as they always were.
            s->mouseX = static_cast<int16_t>(event.x);
            s->mouseY = static_cast<int16_t>(event.y);
            if (s->keyboardControl) HandleMouseMove();
        }
        break;
    case EVENT_BUTTON_DOWN:
        s->mouseX = static_cast<int16_t>(event.x);
        s->mouseY = static_cast<int16_t>(event.y);
        // Negative means a button is held, which is what the mouse-move case tests; a release or a
        // key press overwrites it and ends the drag.
        s->mouseButton = event.key == VD_BUTTON_LEFT ? -1 : -2;
        // The drag starts here, so the first move is measured from the press.
        s->mouseDownX = s->mouseX;
        s->mouseDownY = s->mouseY;
        break;
    case EVENT_BUTTON_UP:
        s->mouseButton = 0;
        break;
    // Going through HandleKey makes the wheel follow the key table and keyboardControl. Only the
    // sign counts, so the step length is still moveSpeed.
    case EVENT_WHEEL:
        // Each notch is an event of its own: towards the user walks back.
        HandleKey(event.wheel < 0 ? s->keyBack : s->keyForward);
        break;
    default:
        break;
    }
}

// RunLoopIteration takes one event at a time, but this empties the queue. The scene is tested
// again before each poll, so a close event stops it with later events still waiting.
void HandleWaitingEvents() {
    PlatformEvent event;
    while (gScene && gScene->running && PlatformPollEvent(&event)) HandleEvent(event);
}
