#pragma once

#include <QString>
#include <QUrl>

class SignPreset;

/// The eight named colours a preset's colour is reduced to; each has a status picture.
enum class StatusColorEstimation { red, orange, yellow, green, lightblue, blue, purple, pink };

/// The colour's case name, which is also its picture's name ("lightblue").
QString statusColorName(StatusColorEstimation color);

/// The status picture: the picture base address, "/status-image/", the case name and ".png".
QUrl statusPictureURL(StatusColorEstimation color);

/// The named colour closest to the preset's red, green and blue channels (and nothing else).
StatusColorEstimation estimatedColor(const SignPreset& preset);
