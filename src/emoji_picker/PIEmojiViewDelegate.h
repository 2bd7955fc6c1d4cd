#pragma once

#include <QString>

/// How the emoji keyboard reports to its user.
class PIEmojiViewDelegate {
public:
    virtual ~PIEmojiViewDelegate() = default;
    /// An emoji was chosen.
    virtual void emojiKeyDidUseEmoji(const QString& emoji) = 0;
    /// The back-space key was pressed.
    virtual void emojiKeyBoardViewDidPressBackSpace() = 0;
};
