/*
 * Turns the single message box hook into a recorder for as long as the object exists. Each
 * MessageBox call then ends in Answer, which stores the box and picks a reply without showing
 * anything. One mutex guards the recorded boxes and the queued answers, so a box may be answered
 * on one thread while another queues or reads.
 */
#include "CMessageBoxCatcher.h"
#include "DialogControls.h"

CMessageBoxCatcher::CMessageBoxCatcher(int defaultAnswer) : m_nDefaultAnswer(defaultAnswer)
{
    SetMessageBoxHook([this](const QString &text, const QString &caption, UINT type) {
        return Answer(text, caption, type);
    });
}

CMessageBoxCatcher::~CMessageBoxCatcher()
{
    // The hook holds this object's address, so it has to be removed before the members go.
    SetMessageBoxHook(nullptr);
}

int CMessageBoxCatcher::Answer(const QString &text, const QString &caption, UINT type)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Boxes.push_back({text, caption, type});
    // Queued answers are used in order and not checked against the buttons the box offers.
    if (!m_Answers.empty()) {
        int answer = m_Answers.front();
        m_Answers.pop_front();
        return answer;
    }
    // Zero can mean "no default" because the button ids start at 1.
    if (m_nDefaultAnswer != 0)
        return m_nDefaultAnswer;
    // The low four bits are the button set: MB_YESNO | MB_ICONWARNING is 0x34, which leaves 4 and
    // answers IDYES.
    switch (type & 0x0F) {
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

void CMessageBoxCatcher::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Answers.push_back(answer);
}

std::vector<CMessageBoxCatcher::Box> CMessageBoxCatcher::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Boxes;
}

size_t CMessageBoxCatcher::Count() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Boxes.size();
}

QString CMessageBoxCatcher::LastText() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Boxes.empty() ? QString() : m_Boxes.back().text;
}

void CMessageBoxCatcher::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Boxes.clear();
    m_Answers.clear();
}
