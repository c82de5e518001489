// Answers message boxes while it lives, for tests: every box is recorded and
// answered from a queue of answers, then with the default answer.
#pragma once

#include "MessageBox.h"

#include <deque>
#include <mutex>
#include <vector>

class CMessageBoxCatcher {
public:
    struct Box {
        QString text;
        QString caption;
        UINT type;
    };

    // defaultAnswer 0 means the box's first button (OK, Yes, Abort or Retry).
    explicit CMessageBoxCatcher(int defaultAnswer = 0);
    ~CMessageBoxCatcher();
    CMessageBoxCatcher(const CMessageBoxCatcher &) = delete;
    CMessageBoxCatcher &operator=(const CMessageBoxCatcher &) = delete;

    void QueueAnswer(int answer);
    std::vector<Box> Boxes() const;
    size_t Count() const;
    // Text of the last box, empty when none was shown.
    QString LastText() const;
    void Clear();

private:
    int Answer(const QString &text, const QString &caption, UINT type);

    mutable std::mutex m_Lock;
    int m_nDefaultAnswer;
    std::deque<int> m_Answers;
    std::vector<Box> m_Boxes;
};
