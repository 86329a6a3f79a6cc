#pragma once

#include "platform/PeerSession.h"
#include "sync/SyncPicker.h"

#include <QPointer>
#include <QTest>

#include <functional>

namespace dorvask::test {

// The picker as a user who accepts every peer and confirms every code (or, told so, refuses
// every code) would drive it.
class FakeSyncUi : public SyncPickerUi
{
public:
    void showPeerPicker(PeerSession& session) override
    {
        ++pickers;
        this->session = &session;
        QObject::connect(&session, &PeerSession::peerRequest, &session, [this, &session] {
            if (acceptsPeers)
                session.acceptPeer();
        });
        QObject::connect(&session, &PeerSession::codeReady, &session,
                         [this, &session] { session.confirmCode(confirmsCodes); });
    }
    void dismissPeerPicker() override { ++dismissed; }
    void showFirstSyncQuestion(const FirstSyncQuestion& asked,
                               std::function<void(int)> answerWith) override
    {
        ++questions;
        question = asked;
        answer = std::move(answerWith);
        questionOpen = true;
    }
    void hideFirstSyncQuestion() override
    {
        if (questionOpen) {
            questionOpen = false;
            ++questionsHidden;
            if (answer)
                answer(-1);
        }
    }
    void closeSyncScreen() override { ++closed; }

    // Answers the open question as the user would.
    void choose(int buttonIndex)
    {
        QVERIFY(questionOpen);
        questionOpen = false;
        answer(buttonIndex);
    }

    QPointer<PeerSession> session;
    FirstSyncQuestion question;
    std::function<void(int)> answer;
    bool questionOpen = false;
    bool confirmsCodes = true;
    // False leaves a peer that asks waiting for an answer that never comes.
    bool acceptsPeers = true;
    int pickers = 0;
    int dismissed = 0;
    int questions = 0;
    int questionsHidden = 0;
    int closed = 0;
};

} // namespace dorvask::test
