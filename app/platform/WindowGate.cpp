/*
 * Implements the gate's closing side: the window's destroyed signal, Release and the destructor
 * set both closed and released, Close sets only closed, and each wakes every thread waiting in
 * Call or CallWhole.
 */
#include "platform/WindowGate.h"

WindowGate::WindowGate(QObject* window) : window_(window), thread_(window->thread()) {
    gone_ = QObject::connect(window, &QObject::destroyed, [st = st_] {
        std::lock_guard lock(st->mutex);
        st->closed = st->released = true;
        st->cv.notify_all();
    });
}

WindowGate::~WindowGate() {
    QObject::disconnect(gone_);
    Release();
}

void WindowGate::Close() {
    std::lock_guard lock(st_->mutex);
    st_->closed = true;
    st_->cv.notify_all();
}

void WindowGate::Release() {
    std::lock_guard lock(st_->mutex);
    st_->closed = st_->released = true;
    st_->cv.notify_all();
}

bool WindowGate::Closed() const {
    std::lock_guard lock(st_->mutex);
    return st_->closed;
}
