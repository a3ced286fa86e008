// One signed-in device of the app without a window, for tests that need two of them in separate
// processes (the engine binding is one per process). It signs one user in against the development
// backend with an e-mail code, opens that identity's session scope with the app's own providers,
// runs the services the sign-in gate starts for a session (the call runtime among them) and the
// real engine in its media helper process (trivalo-media), as the app does, with its synthetic
// microphone and camera.
//
// With --no-camera the engine lists no camera and opens none, as on a machine without one. With
// --system-desktop the engine offers the X session's screens and windows (DISPLAY) instead of its
// generated screen and window.
// With --answer-after-ms N it also answers for its user, as the run's device of the demo's second
// user does: a call ringing for it, a media change asked of it and a screen shared with it are
// accepted N ms later (as "accept", "media-accept" and "screen-accept" would, with their "done" or
// "failed" lines), unless they moved on; each "ended" line is followed by a "stats" line, and so are
// the first frame of a shared screen (3 s later) and the end of a share it watched.
//
// Commands, one per line on stdin:
//   call <userId> video|voice   accept   decline   cancel   end   stats   quit
//   media video|voice (ask the other participant for that mode)   media-accept   media-decline
//   negotiation (the media negotiation's diagnostic)   readout (the peer session's developer readout)
//   history (the Calls tab's first page, again)   history-next (the Calls tab's next page)
//   kill-media (the media helper dies, SIGKILL)   hang-media (it stops answering, SIGSTOP)
//   screen-sources (the source dialog's list)   screen-share <sourceId> [audio] (ask to share it)
//   screen-accept   screen-decline   screen-stop   screen-refresh (the shown share's operations)
// Lines on stdout:
//   ready <userId> runtime=yes|no       signed in; whether the app plugs a call runtime in
//   media-helper ready|lost             the engine's process came up, or went with what it served
//   call <status> <callId> <kind>       the live call moved (ringing, accepted)
//   ended <callId> <status>             the call became terminal on this device
//   done <command> | failed <command>: <message>
//   stats audible=<n> played=<n> captured=<n> connections=<n> remote=<id>:<frames>,... local=...
//         screen=...                    (a texture the host let go of is marked with an x, one
//                                       whose renderer was cleared to show nothing with a -; the
//                                       ones drawing the shared screen, preview or picture, are
//                                       under screen=, not remote= or local=)
//   first-remote-frame <textureId> at=<monotonic ns>   a remote renderer drew its first frame
//   first-screen-frame <textureId> at=<monotonic ns>   a renderer of the shared screen did
//   screen <callId> <peerGeneration> <status> <role> <screenRevision> <media> <failure> <frame>
//          can=<operations>
//   screen none                         the shown screen share moved: its context's call and
//                                       generation; idle, pending, accepted, declined, stopped,
//                                       expired (also a pending one past its deadline),
//                                       invalidated or none; sharer, target or none; the media
//                                       session's phase (preparing, negotiating, negotiated,
//                                       failed, closed) or none; the failure code or none; shown
//                                       while a frame of the shared screen is visible, else hidden;
//                                       which of request, respond and stop the panel would offer
//                                       now (comma-separated), or none
//   screen-notice <callId> <text>|none  the notice the call page's screen panel shows for the
//                                       shown share's call changed (the app's texts, Portuguese)
//   screen-source <id> <kind> <label>   the answer to "screen-sources", one per source, then done
//   error <kind>: <message>             the controller recorded a failure
//   media-state <callId> <mode> <revision> <applied> <transition status|none> <target mode|none>
//                                       the call's authoritative media state moved
//   media-controls <operation|none> <failure|none> <pending|settled>   the media controls moved
//   media-establishment <callId|none> <phase> [reestablishing]
//                                       the media-establishment watchdog moved: preparing,
//                                       awaitingInbound, delayedPreparation, delayedInbound,
//                                       receiving or idle; "reestablishing" while media that had
//                                       come is awaited again after the connection was lost (what
//                                       the call page shows as "Reconectando…")
//   eligibility <mediaRevision> <peerGeneration> <targetMode> <offerEventId> <answerEventId>
//   eligibility none                    the peer session's physical-apply eligibility changed
//   negotiation <diagnostic>            the answer to "negotiation" ("negotiation none" without a
//                                       peer session)
//   readout <line>                      one per line of the readout ("readout none" without a peer
//                                       session), after them "readout end"
//   history-entry <callId> <peerUserId> <direction> <kind> <status>
//                                       the answer to "history" and "history-next": one per entry
//                                       of the list, in its order, then
//   history-error refresh|load-more: <message>   the failure the list keeps, if any, and last
//   history <phase> entries=<n> next=yes|no
// Access tokens and TURN credentials are never written.

#include "session_client.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    // The engine's renderers draw into images; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return trivalo::calls::testing::runSessionClient(application);
}
