"""The walks a person takes through the shipped `trivalo` (ctest label e2e).

usage: walks.py --walk person|big-account|demo-call|voice|notices|window|attachments-send|save-media-setting|attachments-receive|attachment-cache|video|clear-group|group-creation|location|group-info|direct-info|retained-info --build <build dir> [--steps a,b] [--skip a,b]

--steps runs only the named steps (in walk order) and --skip leaves the named ones out: for work
on one part of a walk. Every step writes build/screenshots/e2e/<step>.png, passed or failed.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import ESCAPE, RETURN, StepFailed  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = "demo@trivalo.test"
DEMO_ID = "de0000000000000000000001"
BACKEND = "http://127.0.0.1:8787"


def either(*texts):
    """A control's name in either interface language (the walk runs in the system's, C.UTF-8
    here, which is English; texts without an English entry yet read in Portuguese)."""
    return re.compile("^(" + "|".join(re.escape(text) for text in texts) + ")$")


OWN = either("Mensagem própria", "Your message")
RECEIVED = either("Mensagem recebida", "Message received")
UPLOAD_STATUS = either("Enviando áudio", "Sending audio", "Falha no envio do áudio", "Could not send audio")
PLAY_OR_PAUSE = either("Reproduzir mensagem de voz", "Play voice message", "Pausar mensagem de voz",
                       "Pause voice message")


def backend_post(path, body=None):
    request = urllib.request.Request(BACKEND + path, data=json.dumps(body or {}).encode(), method="POST",
                                     headers={"content-type": "application/json"})
    with urllib.request.urlopen(request, timeout=120) as answer:
        return json.loads(answer.read() or b"null")


def backend_get(path):
    with urllib.request.urlopen(BACKEND + path, timeout=30) as answer:
        return json.loads(answer.read() or b"null")


class Person:
    """What a person does with the program, in the words of its accessibility tree."""

    def __init__(self, world, walk, log_path):
        self.world = world
        self.walk = walk
        self.log_path = log_path
        self.program = None
        self.tree = None

    def start(self):
        self.program = harness.Program(self.world, ["--demo"], self.log_path)
        self.walk.program = self.program
        self.tree = harness.Tree(self.program)
        self.walk.tree = self.tree
        self.tree.wait("the program's window on the accessibility bus",
                       lambda: self.tree.application() is not None, deadline_s=60)

    def stop(self):
        return self.program.stop(self.tree.process_id() if self.tree else None)

    def restart(self):
        code = self.stop()
        if code != 0:
            raise StepFailed(f"the program ended with {code} when closed")
        self.start()

    def button(self, name, deadline_s=20):
        return self.tree.wait_for("push button", name, deadline_s=deadline_s)

    def press(self, name, role="push button", deadline_s=20):
        self.tree.press(self.tree.wait_for_enabled(role, name, deadline_s=deadline_s))

    def press_within(self, container, name, role="push button", deadline_s=20):
        self.tree.press(self.tree.wait_for_enabled(role, name, within=container, deadline_s=deadline_s))

    def field(self, name, deadline_s=20):
        return self.tree.wait(f"a text field named {getattr(name, 'pattern', name)!r}",
                              lambda: next(iter(self.tree.find_all("text", name) + self.tree.find_all("entry", name)),
                                           None), deadline_s)

    def sees(self, name, deadline_s=20, role=None):
        return self.tree.wait_for(role, name, deadline_s=deadline_s)

    def find_message_row(self, text):
        """The chat's row (its list item) that shows `text`, or None."""
        for row in self.tree.find_all("list item", either("Mensagem própria", "Your message", "Mensagem recebida",
                                                            "Message received")):
            if self.tree.find_all(None, text, within=row):
                return row
        return None

    def message_row(self, text, deadline_s=30):
        return self.tree.wait(f"the message {text!r}", lambda: self.find_message_row(text), deadline_s)

    def voice_rows(self, names):
        """The chat's rows named `names` (own or received) that hold a voice note's player."""
        return [row for row in self.tree.find_all("list item", names)
                if self.tree.find_all("push button", PLAY_OR_PAUSE, within=row)]

    def sign_in(self, email):
        mark = self.program.mark()
        self.tree.set_text(self.field(either("E-mail", "Email"), deadline_s=60), email)
        self.press(either("Enviar código", "Send code"))
        code = self.program.wait_for_line(rf"sign-in code for {re.escape(email)}: (\d{{6}})", since=mark).group(1)
        self.tree.set_text(self.field(either("Código de 6 dígitos", "6-digit code")), code)
        buttons = self.tree.find_all("push button", either("Confirmar código", "Confirm code"))
        if buttons:
            self.tree.press(buttons[0])

    def open_conversation(self, name):
        row = self.tree.wait_for(None, name, deadline_s=60)
        self.tree.press(row)
        return self.composer()

    def composer(self, deadline_s=20):
        return self.field(re.compile(r"^(Mensagem|Message)(\.\.\.|…)$"), deadline_s)

    def clear_composer(self):
        """Empties the draft."""
        composer = self.composer()
        text = harness.Tree.text_of(composer)
        if not text:
            return
        try:
            composer.queryEditableText().setTextContents("")
        except NotImplementedError:
            self.tree.focus(composer)
            self.tree.key(0xFF57)  # End
            for _ in text:
                self.tree.key(0xFF08)  # BackSpace
        self.tree.wait("an empty draft", lambda: not harness.Tree.text_of(self.composer()), deadline_s=10)

    def send_document(self, path):
        """Sends the document at `path` from the composer's attachment menu; its name."""
        self.press(either("Anexar", "Attach"))
        self.press(either("Documento", "Document"), role=None)
        dialog = self.tree.wait("the file dialog", lambda: next(iter(
            self.tree.find_all("file chooser") + self.tree.find_all("dialog")), None), 20)
        # The dialog opens in the person's documents folder, where the document waits: chosen in
        # the dialog's list, then "Open".
        name = os.path.basename(path)

        def document_entry():
            for entry in self.tree.find_all("list item", within=dialog):
                if self.tree.find_all(None, name, within=entry):
                    return entry
            return None
        entry = self.tree.wait(f"{name!r} in the file dialog", document_entry, 20)
        # Return on the entry chooses it, as a keyboard user does (Space only moves the highlight).
        self.tree.focus(entry)
        self.tree.wait("the document's entry to take the focus",
                       lambda: entry.getState().contains(self.tree.pyatspi.STATE_FOCUSED), 10)
        self.tree.key(RETURN)
        return name


def person_walk(world, walk, log_path, files):
    me = Person(world, walk, log_path)
    # Typed key by key: plain letters, which every keyboard map has (a character outside the map
    # needs a key remapped on the fly, and X may not have applied that by the next key).
    sent = "Ola Rui, aqui e o teste de ponta a ponta"
    replied = "Respondendo pelo teste"
    draft = "Rascunho que sobrevive ao reinicio"

    @walk.step("01-sign-in")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.sees("Rui Teste", deadline_s=60)

    @walk.step("02-chat-open")
    def _():
        me.open_conversation("Rui Teste")
        me.sees(either("Iniciar chamada de voz", "Start voice call"), role="push button")

    @walk.step("03-chat-sent")
    def _():
        me.tree.set_text(me.composer(), sent)
        me.press(either("Enviar mensagem", "Send message"))
        me.message_row(sent)
        me.message_row("Oi! Tudo certo por aqui 😊")

        # Rui has read what he answered: the own message says so. The row is found again on every
        # look, since the queued copy's row gives way to the server's copy.
        def read_mark():
            own = me.find_message_row(sent)
            return own is not None and me.tree.find_all(None, either("Mensagem lida", "Message read"), within=own)
        walk.check("read-mark", lambda: me.tree.wait("the read mark on the message sent", read_mark, 30))

    @walk.step("04-reply")
    def _():
        me.tree.press(me.message_row("Oi! Tudo certo por aqui 😊"))
        me.press(either("Responder", "Reply"), role=None)
        me.sees(re.compile(r"^(Respondendo a|Replying to)"))
        # What the person types next goes into the composer: it has the focus.
        def typed():
            me.tree.type_text(replied)
            return me.tree.wait("the reply typed after choosing it in the composer",
                                lambda: me.tree.text_of(me.composer()) == replied, 10)
        if walk.check("reply-focus", typed) is None:
            me.tree.set_text(me.composer(), replied)
        me.press(either("Enviar mensagem", "Send message"))
        me.message_row(replied)

    @walk.step("05-file-sent")
    def _():
        name = me.send_document(files["document"])
        me.message_row(re.compile("^" + re.escape(name)))

    @walk.step("06-call-page")
    def _():
        me.press(either("Iniciar chamada de voz", "Start voice call"))
        try:
            controls = me.sees(either("Controles da chamada", "Controlos da chamada", "Call controls"), deadline_s=30)
            me.tree.wait_for("push button", either("Cancelar", "Encerrar", "Cancel", "End"), within=controls)
        except StepFailed as failure:
            raise StepFailed(f"{failure}\nthe backend's calls: {json.dumps(backend_get('/__dev/calls'))[:2000]}")

    @walk.step("07-call-microphone")
    def _():
        # Rui picks up after two seconds: the page then counts the call's time and offers the
        # microphone, which mutes and unmutes as a toggled button.
        me.sees(re.compile(r"^(Duração da chamada|Call duration): "), deadline_s=30)
        controls = me.sees(either("Controles da chamada", "Controlos da chamada", "Call controls"))
        mute = either("Silenciar microfone", "Mute microphone")
        unmute = either("Ativar microfone", "Unmute microphone")
        checked = me.tree.pyatspi.STATE_CHECKED
        for now, then, muted in ((mute, unmute, True), (unmute, mute, False)):
            button = me.tree.wait_for("push button", now, within=controls, deadline_s=20)
            me.tree.press(button)
            button = me.tree.wait_for("push button", then, within=controls, deadline_s=20)
            if button.getState().contains(checked) != muted:
                raise StepFailed(f"the microphone reads {'un' if muted else ''}checked after the press")

    @walk.step("08-call-ended")
    def _():
        me.press(either("Encerrar", "End"))
        me.tree.wait_gone(None, either("Controles da chamada", "Controlos da chamada", "Call controls"), deadline_s=30)
        me.composer()

    @walk.step("09-draft")
    def _():
        me.tree.set_text(me.composer(), draft)
        me.tree.wait("the draft in the composer", lambda: me.tree.text_of(me.composer()) == draft, 10)

    @walk.step("10-restart")
    def _():
        me.restart()
        me.sees("Rui Teste", deadline_s=60)
        me.open_conversation("Rui Teste")
        me.tree.wait("the draft kept through the restart", lambda: me.tree.text_of(me.composer()) == draft, 20)

    @walk.step("11-sign-out")
    def _():
        me.press(either("Configurações", "Settings"))
        me.press(either("Meu Perfil", "My profile"), role="list item")
        # At the foot of the page, below the window's edge: the keyboard reaches it all the same.
        me.tree.press(me.tree.wait_for("push button", either("Sair da conta", "Sign out"), scrolled_away=True))
        # The question asks once more; its own "Sign out" is the last one on screen.
        me.tree.wait_for(None, either("Sair da conta?", "Sign out?"))
        me.tree.press(me.tree.find_all("push button", either("Sair da conta", "Sign out"))[-1])
        me.field(either("E-mail", "Email"), deadline_s=30)

    return me


def big_account_walk(world, walk, log_path):
    me = Person(world, walk, log_path)

    @walk.step("big-01-sign-in")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.sees("Rui Teste", deadline_s=60)

    @walk.step("big-02-list-stable")
    def _():
        # The pinned conversations lead the list; they stay there while 5,000 more arrive, and the
        # newest of those (its first person, "Mensagem 1" a moment ago) comes in below them.
        pinned = ["Rui Teste", "Bia Lima", "Trabalho – Projeto Aurora", "Equipe de design", "Nina Castro"]
        for name in pinned:
            me.tree.wait_for("list item", name)
        backend_post("/__dev/seed-bulk")
        newest = re.compile(r"^Pessoa [0-9a-f]{6}-1$")

        def settled():
            for name in pinned:
                if not me.tree.find_all("list item", name):
                    raise StepFailed(f"the pinned row {name!r} left the list while it took the new conversations")
            me.program.check_log()
            return me.tree.find_all("list item", newest)
        me.tree.wait("the newest of the new conversations in the list", settled, deadline_s=60)

    @walk.step("big-03-chat-opens")
    def _():
        # The row opens its own chat, with its messages.
        me.open_conversation("Rui Teste")
        me.tree.wait_for("push button", "Rui Teste", deadline_s=30)
        me.message_row("Me avisa quando chegar!")

    @walk.step("big-04-long-chat")
    def _():
        # One more conversation of 10,000 messages, the latest a moment ago: it comes to the top and
        # opens at its newest message, with no warning from its rows.
        backend_post("/__dev/seed-bulk", {"messages": 10000})
        long_chat = re.compile(r"^Pessoa [0-9a-f]{6}$")
        me.tree.press(me.tree.wait_for("list item", long_chat, deadline_s=90))
        me.message_row("Mensagem 9999", deadline_s=30)
        me.program.check_log()

    return me


def voice_walk(world, walk, log_path):
    """Records a voice note for Rui in the demo run, hands-free from the composer's microphone,
    with speech said into the walk's microphone; hears its preview; sends it. Then dictates an
    English sentence into the draft, and plays notes in the chat (playback_walk)."""
    me = Person(world, walk, log_path)
    stop = either("Parar gravação", "Stop recording")
    send = either("Enviar mensagem de voz", "Send voice message")
    play = either("Ouvir prévia", "Play preview")

    @walk.step("voice-01-sign-in")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation("Rui Teste")
        me.composer()

    @walk.step("voice-02-record")
    def _():
        # A tap on the microphone of a blank draft records at once, with no button held.
        me.press(either("Gravar mensagem de voz", "Record a voice message"))
        me.sees(stop, deadline_s=20)
        world.speak("Hello Rui, this is a voice note from the walk.")
        me.press(stop)
        me.sees(send, deadline_s=20)

    @walk.step("voice-03-preview")
    def _():
        me.press(play)
        me.sees(either("Parar prévia", "Stop preview"), deadline_s=10)
        # The preview plays to its end by itself and offers itself again.
        me.sees(play, deadline_s=30)

    @walk.step("voice-04-sent")
    def _():
        me.press(send)
        # Sent as the file "Mensagem de voz.m4a" (audio/mp4): the server's copy (no upload status
        # any more) shows the note's player, and Rui answers it with a voice note of his own.
        me.tree.wait("the sent voice note with its player",
                     lambda: [row for row in me.voice_rows(OWN) if not me.tree.find_all(None, UPLOAD_STATUS, within=row)],
                     deadline_s=30)
        me.tree.wait("Rui's voice note", lambda: me.voice_rows(RECEIVED), deadline_s=30)
        me.composer()
        me.program.check_log()

    @walk.step("voice-05-dictation")
    def _():
        # The microphone's options (what a long press, a right click or Shift+F10 open): dictation
        # into the draft, which ends by itself after a pause in the speech.
        microphone = me.sees(either("Gravar mensagem de voz", "Record a voice message"), role="push button")
        me.tree.act(microphone, "toggle")
        me.sees(either("Opções do microfone", "Microphone options"))
        me.press(re.compile(r"^(Transcrever para texto|Dictate text)"), role=None)
        me.sees(either("Ouvindo. Fale sua mensagem.", "Listening. Speak your message."), deadline_s=30)
        # As a person does, who starts speaking a moment after the dialog says it listens.
        time.sleep(1.5)
        world.play_recording("/usr/share/pocketsphinx/test/data/goforward.raw")
        composer = me.composer()
        me.tree.wait("the dictated words in the draft",
                     lambda: "go forward ten meters" in harness.Tree.text_of(composer).lower(), deadline_s=30)
        me.program.check_log()

    playback_walk(world, walk, me)
    return me


def playback_walk(world, walk, me):
    """Plays the voice note Rui answers with (position, pause, speed), then sends notes whose upload
    the backend holds: the pending bubble plays from its staged file and gives way to the server's
    copy once released; a failed one offers to try again and to discard."""
    record = either("Gravar mensagem de voz", "Record a voice message")
    play = either("Reproduzir mensagem de voz", "Play voice message")
    pause = either("Pausar mensagem de voz", "Pause voice message")
    speed = either("Velocidade de reprodução", "Playback speed")
    position = either("Posição da mensagem de voz", "Voice message position")
    sending = either("Enviando áudio", "Sending audio")
    failed = either("Falha no envio do áudio", "Could not send audio")
    retry = either("Tentar enviar novamente", "Try sending again")
    discard = either("Descartar áudio", "Discard audio")

    def pending_rows(status=UPLOAD_STATUS):
        return [row for row in me.tree.find_all("list item", OWN) if me.tree.find_all(None, status, within=row)]

    def where(row):
        """The position the row's waveform slider shows, or None where the row has no waveform yet
        (its time is painted text, not in the accessibility tree)."""
        slider = me.tree.find_all(None, position, within=row)
        if not slider:
            return None
        try:
            return slider[0].queryValue().currentValue
        except NotImplementedError:
            return slider[0].description

    def plays(row, what):
        """The note plays: its position moves where the row shows one; otherwise it is still
        playing (its pause button up) a second later."""
        first = where(row)
        if first is not None:
            me.tree.wait(what, lambda: where(row) != first, deadline_s=10)
            return
        time.sleep(1)
        if not me.tree.find_all("push button", pause, within=row):
            raise StepFailed(f"{what}: the note stopped within a second")

    def record_and_send(sentence):
        # The dictation step leaves its words in the draft: the microphone records only from a
        # blank one.
        me.clear_composer()
        # The composer's buttons are made anew while the last upload settles (its server copy and
        # Rui's answer arrive): a tap on the button that is going away is tapped again.
        for attempt in range(3):
            me.press(record)
            try:
                me.sees(either("Parar gravação", "Stop recording"), deadline_s=6)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        world.speak(sentence)
        me.press(either("Parar gravação", "Stop recording"))
        me.press(either("Enviar mensagem de voz", "Send voice message"), deadline_s=20)

    def hold(**config):
        backend_post("/__dev/attachments", config)

    @walk.step("voice-06-play-rui-answer")
    def _():
        # Rui answers the walk's note with one of his own.
        answer = me.tree.wait("Rui's voice note", lambda: next(iter(me.voice_rows(RECEIVED)[-1:]), None), deadline_s=30)
        me.press_within(answer, play)
        me.tree.wait_for("push button", pause, within=answer, deadline_s=20)
        plays(answer, "the position of Rui's note moving")
        me.press_within(answer, pause)
        me.tree.wait_for("push button", play, within=answer, deadline_s=10)
        paused = where(answer)
        time.sleep(1)
        if where(answer) != paused or not me.tree.find_all("push button", play, within=answer):
            raise StepFailed("the paused note kept moving")
        rate = me.tree.wait_for(None, speed, within=answer)
        if "1×" not in rate.description:
            raise StepFailed(f"a note starts at {rate.description!r}, not 1×")
        me.tree.press(rate)
        me.tree.wait("the speed 1.5×", lambda: re.search(r"1[,.]5×", rate.description), deadline_s=10)
        me.program.check_log()

    @walk.step("voice-07-pending-plays-staged")
    def _():
        # The backend holds the completion (for less than the app's 15 s request limit).
        hold(hold=True)
        record_and_send("This note waits for the server, which holds its upload.")
        bubble = me.tree.wait("the pending voice bubble", lambda: next(iter(pending_rows(sending)), None), deadline_s=20)
        # The bubble stands for the upload: no attachment tile besides it.
        if me.tree.find_all(None, either("Enviando anexos", "Sending attachments")):
            raise StepFailed("a queued voice note also shows as an attachment upload")
        me.press_within(bubble, play)
        me.tree.wait_for("push button", pause, within=bubble, deadline_s=10)
        plays(bubble, "the staged note playing")
        world.screenshot("voice-07-pending-playing")

    @walk.step("voice-08-server-copy-replaces-pending")
    def _():
        hold()
        me.tree.wait("the pending bubble gone", lambda: not pending_rows(), deadline_s=20)
        me.tree.wait("the server's copy with its player", lambda: me.voice_rows(OWN), deadline_s=20)
        me.program.check_log()

    @walk.step("voice-09-failed-upload-retry-and-discard")
    def _():
        for ending in ("retry", "discard"):
            hold(hold=True)
            record_and_send(f"This note will fail, then {ending}.")
            me.tree.wait("the pending voice bubble", lambda: pending_rows(sending), deadline_s=20)
            hold(failHeld=True)
            bubble = me.tree.wait("the failed voice bubble", lambda: next(iter(pending_rows(failed)), None),
                                  deadline_s=20)
            me.press_within(bubble, failed, role=None)
            me.sees(retry, role=None, deadline_s=10)
            me.sees(discard, role=None, deadline_s=10)
            world.screenshot(f"voice-09-failed-menu-{ending}")
            answers = len(me.voice_rows(RECEIVED))
            me.press(retry if ending == "retry" else discard, role=None)
            me.tree.wait("the failed bubble gone", lambda: not pending_rows(), deadline_s=20)
            if ending == "retry":
                # Sent after all: Rui answers it, and the chat settles before the next take.
                me.tree.wait("Rui's answer to the note sent again",
                             lambda: len(me.voice_rows(RECEIVED)) > answers, deadline_s=30)
        me.program.check_log()


def attachments_send_walk(world, walk, log_path, files):
    """Sends documents with a caption as one batch: its row with progress while the backend holds
    the upload, then the one message; a batch the backend fails shows its reason and a retry that
    sends it once; a failed batch is found again after a restart and sent from there."""
    me = Person(world, walk, log_path)
    sending = either("Enviando anexos", "Sending attachments")
    failed = either("Falha ao enviar anexos", "Could not send attachments")
    retry = either("Tentar novamente", "Try again")
    # The upload's reason has no English entry.
    reason = either("Falha no envio do ficheiro.")

    def hold(**config):
        backend_post("/__dev/attachments", config)

    def fail_next_upload():
        backend_post("/__dev/attachments/failures",
                     {"userId": DEMO_ID, "phase": "put", "status": 503, "times": 1})

    def rows_with(text):
        return [row for row in me.tree.find_all("list item", OWN) if me.tree.find_all(None, text, within=row)]

    def one_message(caption, name):
        """The caption's one own row, which also carries the document."""
        row = me.message_row(caption)
        if not me.tree.find_all(None, re.compile("^" + re.escape(name)), within=row):
            raise StepFailed(f"the message {caption!r} does not carry {name!r}")
        time.sleep(1)
        if len(rows_with(caption)) != 1:
            raise StepFailed(f"{len(rows_with(caption))} messages read {caption!r}")

    def send_with_caption(caption, path):
        # A batch that failed leaves its caption in the composer.
        me.clear_composer()
        me.tree.set_text(me.composer(), caption)
        me.tree.wait("the caption in the composer", lambda: me.tree.text_of(me.composer()) == caption, 10)
        return me.send_document(path)

    @walk.step("att-01-sign-in")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation("Rui Teste")

    @walk.step("att-02-batch-row-then-message")
    def _():
        hold(hold=True)
        name = send_with_caption("Relatorio com legenda", files[0])
        me.sees(sending, deadline_s=20)
        me.tree.wait_for("progress bar", deadline_s=10)
        world.screenshot("att-02-batch-uploading")
        hold()
        me.tree.wait_gone(None, sending, deadline_s=30)
        one_message("Relatorio com legenda", name)
        me.program.check_log()

    @walk.step("att-03-failed-then-retried")
    def _():
        fail_next_upload()
        name = send_with_caption("Enviado na segunda tentativa", files[1])
        me.sees(failed, deadline_s=30)
        me.sees(reason, deadline_s=10)
        world.screenshot("att-03-batch-failed")
        me.press(retry)
        me.tree.wait_gone(None, failed, deadline_s=30)
        one_message("Enviado na segunda tentativa", name)

    @walk.step("att-04-restart-finds-the-batch")
    def _():
        fail_next_upload()
        name = send_with_caption("Enviado depois de reiniciar", files[2])
        me.sees(failed, deadline_s=30)
        me.restart()
        me.open_conversation("Rui Teste")
        me.sees(failed, deadline_s=30)
        me.sees(reason, deadline_s=10)
        world.screenshot("att-04-batch-after-restart")
        me.press(retry)
        me.tree.wait_gone(None, failed, deadline_s=30)
        # The restart also started a new backend, which does not know the history's place in its
        # feed, so the chat's history waits for a reset: the server holds the one message.
        def sent():
            found = [m for m in backend_get("/__dev/state")["collections"].get("chat_messages", [])
                     if m.get("content") == "Enviado depois de reiniciar"]
            return found if found and all(a.get("fileName") == name for a in found[0].get("attachments", [])) else None
        found = me.tree.wait("the message on the server", sent, deadline_s=30)
        time.sleep(1)
        if len(sent()) != 1 or len(found[0].get("attachments", [])) != 1:
            raise StepFailed(f"the server holds {json.dumps(sent())[:500]}")
        me.program.check_log()

    return me


def pictures_differ(first, second):
    """How many pixels of two screenshots of the same size differ by more than a little."""
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", "4%", first, second, "null:"],
                          capture_output=True, text=True)
    # compare says 1 when they differ, 0 when not, and prints the count on stderr either way.
    if done.returncode not in (0, 1):
        raise StepFailed(f"compare failed: {done.stderr.strip()}")
    return int(float(done.stderr.split()[0]))


def demo_call_walk(world, walk, log_path, screenshots):
    """Calls Rui in `scripts/run --demo`, whose device answers on a test pattern: his moving
    picture reaches the call page, in a video call and after a voice call switched to video; then
    the person shares a screen with him, which his device accepts and draws, and stops sharing."""
    me = Person(world, walk, log_path)
    calls = os.path.join(os.path.dirname(screenshots), "calls")
    controls = either("Controles da chamada", "Controlos da chamada", "Call controls")
    # The sound and picture frames Rui's device had got of the person when the last call ended.
    got_before = [0, 0]

    def remote_picture_moves(name):
        """Two looks at Rui's picture on the call page, half a second apart, must differ: frames
        keep arriving, not only a page that opened. The local preview and the page's controls,
        which move by themselves (the own camera, the call's duration), are left out."""
        try:
            stage = me.sees(either("Vídeo remoto", "Remote video"), role="image", deadline_s=30)
        except StepFailed as failure:
            raise StepFailed(f"{failure}\nthe backend's calls: {json.dumps(backend_get('/__dev/calls'))[:2000]}")
        x, y, width, height = me.tree.extents(stage)
        # The middle band of the picture, left of the own preview (a corner of the picture).
        top, bottom = y + height // 4, y + height * 3 // 5
        right = x + width
        for preview in me.tree.find_all("image", either("Preview da câmera local", "Local camera preview")):
            px, _, _, _ = me.tree.extents(preview)
            if x < px < right:
                right = px
        crop = (x + width // 10, top, max(1, right - x - width // 10 - 8), max(1, bottom - top))
        world.screenshot(name, calls)
        first = world.screenshot(name + "-frame-1", world.temp, crop)
        time.sleep(0.5)
        second = world.screenshot(name + "-frame-2", world.temp, crop)
        changed = pictures_differ(first, second)
        if changed < crop[2] * crop[3] // 20:
            raise StepFailed(f"Rui's picture did not move: {changed} of {crop[2] * crop[3]} pixels changed "
                             f"in half a second (region {crop})")
        print(f"e2e {walk.name}: Rui's picture moved: {changed} of {crop[2] * crop[3]} pixels changed in half a "
              f"second", flush=True)

    def end_call(picture=True):
        """Ends the call; Rui's device then tells what it got of the person: their tone (frames
        above silence) and, in a video call, their picture (frames its remote renderers drew) came
        through too."""
        mark = me.program.mark()
        me.press(either("Encerrar", "End"))
        me.tree.wait_gone(None, controls, deadline_s=30)
        # The ended call's page stays over the chat for a moment, and the chat starts no call
        # while a page covers it.
        me.tree.wait_gone(None, either("Chamada encerrada", "Call ended"), deadline_s=30)
        me.composer()
        stats = me.program.wait_for_line(r"run: Rui's device: stats audible=(\d+) .*remote=(\S*) ", since=mark)
        # Its counts run on from call to call.
        got = (int(stats.group(1)),
               sum(int(entry.split(":")[1].rstrip("x-")) for entry in stats.group(2).split(",") if entry))
        if got[0] <= got_before[0] or (picture and got[1] <= got_before[1]):
            raise StepFailed(f"Rui's device got no sound or no picture of the person in this call: {stats.group(0)}")
        got_before[:] = got

    @walk.step("call-01-sign-in")
    def _():
        # The walk's machine has no microphone or camera: the person's side runs on the engine's
        # tone and test pattern too, as the run offers for such machines.
        world.env["TRIVALO_SYNTHETIC_MEDIA"] = "1"
        me.start()
        me.program.wait_for_line(r"run: TURN relay on \d+\.\d+\.\d+\.\d+:\d+")
        me.program.wait_for_line(r"run: Rui's device: ready de0000000000000000000002 runtime=yes", deadline_s=60)
        me.sign_in(DEMO)
        me.open_conversation("Rui Teste")

    @walk.step("call-02-video")
    def _():
        me.press(either("Iniciar chamada de vídeo", "Start video call"))
        me.sees(controls, deadline_s=30)
        me.sees(re.compile(r"^(Duração da chamada|Call duration): "), deadline_s=30)
        remote_picture_moves("demo-video-call")
        end_call()

    @walk.step("call-03-voice-to-video")
    def _():
        # A voice call shows no picture until it is switched to video, which Rui's device accepts.
        me.press(either("Iniciar chamada de voz", "Start voice call"))
        me.sees(re.compile(r"^(Duração da chamada|Call duration): "), deadline_s=30)
        me.press(either("Mudar para vídeo", "Switch to video"))
        remote_picture_moves("demo-voice-call-switched-to-video")
        end_call()

    def screen_frames(since):
        """The frames Rui's device drew of the shared screen, from its next stats line."""
        stats = me.program.wait_for_line(r"run: Rui's device: stats .* screen=(\S*)", deadline_s=60, since=since)
        return sum(int(entry.split(":")[1].rstrip("x-")) for entry in stats.group(1).split(",") if entry)

    @walk.step("call-04-screen-share")
    def _():
        # The person shares a window of the engine's generated desktop with Rui in a voice call;
        # his device accepts, draws the shared screen and says how many frames it drew.
        me.press(either("Iniciar chamada de voz", "Start voice call"))
        me.sees(re.compile(r"^(Duração da chamada|Call duration): "), deadline_s=30)
        me.press(either("Compartilhar tela", "Share screen"), deadline_s=30)
        dialog = me.tree.wait_for("dialog", either("O que você quer compartilhar?", "What do you want to share?"),
                                  deadline_s=20)
        sources = me.tree.wait("the screen sources",
                               lambda: me.tree.find_all("list item", re.compile("."), within=dialog), deadline_s=30)
        me.tree.press(sources[-1])
        world.screenshot("call-04-screen-source-dialog")
        mark = me.program.mark()
        me.press(either("Solicitar compartilhamento", "Request sharing"))
        try:
            # The preview of what is shared, once Rui's device accepted and the first frame came.
            me.sees(either("Ampliar tela compartilhada", "Enlarge shared screen"), role="push button",
                    deadline_s=45)
        except StepFailed as failure:
            raise StepFailed(f"{failure}\nthe backend's calls: {json.dumps(backend_get('/__dev/calls'))[:2000]}")
        me.sees(re.compile(r"^(Tela compartilhada|Sharing the screen|Shared screen)"), deadline_s=20)
        world.screenshot("call-04-screen-shared")
        frames = screen_frames(mark)
        if frames <= 0:
            raise StepFailed(f"Rui's device drew no frame of the shared screen ({frames})")
        print(f"e2e {walk.name}: Rui's device drew {frames} frames of the shared screen", flush=True)

        me.press(either("Parar de compartilhar", "Stop sharing"))
        me.sees(either("Compartilhamento encerrado. A chamada continua.", "Screen sharing ended. The call is still active."),
                deadline_s=30)
        me.tree.wait_gone("push button", either("Ampliar tela compartilhada", "Enlarge shared screen"), deadline_s=20)
        world.screenshot("call-04-screen-stopped")
        end_call(picture=False)

    return me


def notices_walk(world, walk, log_path):
    """The program's place on the desktop: started as scripts/run starts it, with dunst serving
    notifications on the walk's bus, it installs its desktop entry (the name notices carry and the
    handler of trivalo:// links), so a contact link opened with xdg-open reaches the running
    window, which opens the link's owner. Then the person turns notices on in "Notificações"; with
    the window minimised, Rui's message shows as a desktop notice with his name and text, and
    choosing it brings the window back with his chat open; his call shows as a notice too, which
    goes away when he hangs up before it is answered."""
    me = Person(world, walk, log_path)
    entry = os.path.join(world.data, "data", "applications", "trivalo.desktop")
    rui = "de0000000000000000000002"
    rui_chat = "dc0000000000000000000001"
    text = "Chegou o aviso?"
    window = {}
    checked = None
    bus_log = os.path.join(world.temp, "notifications-bus.log")

    def dunst(*args):
        done = subprocess.run(["dunstctl"] + list(args), env=world.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=30)
        return done.stdout.decode(errors="replace").strip()

    def displayed():
        answer = dunst("count", "displayed")
        return int(answer) if answer.isdigit() else -1

    def bus_says(*words):
        with open(bus_log, encoding="utf-8", errors="replace") as file:
            seen = file.read()
        return all(word in seen for word in words)

    def minimise():
        world.window_tool("windowminimize", "--sync", window["id"])
        # The program has taken in that it is out of front once the backend shows the person
        # offline (the same window events tell both); only then may a notice be expected.
        me.tree.wait("the backend seeing the person offline", lambda: presence_of(DEMO) == "offline", deadline_s=20)

    def switch(name, wanted):
        node = me.tree.wait_for_enabled(None, name, deadline_s=20)
        if node.getState().contains(checked) != wanted:
            me.tree.press(node)
        me.tree.wait(f"{name.pattern} {'on' if wanted else 'off'}",
                     lambda: me.tree.wait_for(None, name).getState().contains(checked) == wanted, deadline_s=20)

    @walk.step("notices-01-registered")
    def _():
        nonlocal checked
        world.start_window_manager()
        world.start_notification_daemon()
        world.start_notification_monitor(bus_log)
        me.start()
        checked = me.tree.pyatspi.STATE_CHECKED
        me.sign_in(DEMO)
        me.sees(either("Conversas", "Chats"), deadline_s=60)
        ids = [line for line in world.window_tool("search", "--onlyvisible", "--pid", str(me.tree.process_id())).split()
               if line]
        if not ids:
            raise StepFailed("no visible window of the program on the display")
        window["id"] = ids[0]
        me.tree.wait("the desktop entry in the run's data folder", lambda: os.path.isfile(entry), deadline_s=20)
        with open(entry, encoding="utf-8") as file:
            desktop = file.read()
        for line in ("Type=Application", "MimeType=x-scheme-handler/trivalo;"):
            if line not in desktop.splitlines():
                raise StepFailed(f"the desktop entry lacks {line!r}:\n{desktop}")
        if not re.search(r"^Exec=.*\btrivalo\b.* %u$", desktop, re.MULTILINE):
            raise StepFailed(f"the desktop entry does not hand a link to the program:\n{desktop}")

    @walk.step("notices-02-contact-link")
    def _():
        # Rui's own contact link, as he would share it; opened the way a browser hands one over.
        composer_name = re.compile(r"^(Mensagem|Message)(\.\.\.|…)$")
        if me.tree.find_all("text", composer_name) + me.tree.find_all("entry", composer_name):
            raise StepFailed("a chat is already open before the link")
        seeded = backend_post("/__dev/contacts", {"links": [{"userId": rui}]})
        token = seeded["links"][0]["token"]
        opener = subprocess.run(["xdg-open", f"trivalo://contact/{token}"], env=world.desktop_env(),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        if opener.returncode != 0:
            raise StepFailed(f"xdg-open failed ({opener.returncode}): {opener.stdout.decode(errors='replace')}")
        me.composer(deadline_s=30)
        me.sees("Rui Teste", deadline_s=30)
        me.program.check_log()
        faults = [line for line in me.program.log_since(0)
                  if "system_notices" in line or re.search(r"notif\w* .*(error|fail)", line, re.IGNORECASE)]
        if faults:
            raise StepFailed("the log tells of trouble with notices:\n" + "\n".join(faults[:10]))
        if not world.notification_daemon_runs():
            raise StepFailed("the walk's notification daemon went away")

    @walk.step("notices-03-preferences")
    def _():
        me.press(either("Voltar", "Back"))
        me.press(either("Configurações", "Settings"))
        me.press(either("Notificações", "Notifications"), role=None)
        switch(either("Notificações de mensagens", "Message notifications"), True)
        switch(either("Notificações de ligações", "Call notifications"), True)
        switch(either("Prévia de mensagens e chamadas", "Message and call previews"), True)
        switch(either("Ocultar conteúdo na tela bloqueada", "Hide content on the lock screen"), False)
        world.screenshot("notices-03-preferences-page")
        me.program.check_log()
        me.press(either("Voltar", "Back"))
        me.press(either("Conversas", "Chats"))

    @walk.step("notices-04-message-notice")
    def _():
        minimise()
        backend_post("/__dev/bot/text", {"conversationId": rui_chat, "content": text})
        try:
            me.tree.wait("Rui's message as a desktop notice",
                         lambda: displayed() >= 1 and bus_says("Rui Teste", text), deadline_s=30)
        finally:
            shutil.copy(bus_log, os.path.join(world.screenshots, "notices-bus.log"))

    @walk.step("notices-05-opened-from-the-notice")
    def _():
        dunst("action", "0")
        me.composer(deadline_s=30)
        me.message_row(text, deadline_s=30)
        me.tree.wait("the notice gone from the desktop", lambda: displayed() == 0, deadline_s=20)
        me.program.check_log()

    @walk.step("notices-06-call-withdrawn")
    def _():
        me.press(either("Voltar", "Back"))
        minimise()
        call = backend_post("/__dev/calls/place", {"fromUserId": rui, "toUserId": DEMO_ID, "kind": "voice"})
        # Named once the program answers the host's question of who calls ("Voice call", from the
        # caller's kind, in place of the generic "Incoming call").
        me.tree.wait("Rui's call as a desktop notice that names him",
                     lambda: displayed() >= 1 and bus_says("Voice call"), deadline_s=30)
        shutil.copy(bus_log, os.path.join(world.screenshots, "notices-bus.log"))
        backend_post("/__dev/calls/cancel", {"callId": call["callId"], "userId": rui})
        me.tree.wait("the call's notice withdrawn", lambda: displayed() == 0, deadline_s=30)
        me.program.check_alive()
        me.program.check_log()

    return me


def record_opened_files(world):
    """A stand-in for the desktop's opener, first on the program's PATH: Qt hands a file to
    `xdg-open`, and this one only writes down what it was given, so no desktop program ever runs
    a received file during the walk. Answers the file it writes to."""
    folder = os.path.join(world.temp, "opener")
    os.makedirs(folder, exist_ok=True)
    record = os.path.join(folder, "opened.txt")
    shim = os.path.join(folder, "xdg-open")
    with open(shim, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n")
    os.chmod(shim, 0o755)
    world.env["PATH"] = folder + os.pathsep + world.env.get("PATH", "")
    return record


def attachments_receive_walk(world, walk, log_path):
    """Rui sends one file of each kind into the demo account's chat with him (the backend's demo
    media route): their tiles show; the image downloads by the rules (or on "Download now"), the
    PDF on a tap; "Open" hands a typed copy to the desktop's opener (a stand-in that only writes it
    down); the image opens full screen and the back button returns to the chat."""
    me = Person(world, walk, log_path)
    opened = record_opened_files(world)
    rui_chat = "dc0000000000000000000001"
    image = either("Imagem Pôr do sol.png", "Image Pôr do sol.png")
    download_pdf = either("Descarregar Roteiro.pdf", "Download Roteiro.pdf")
    open_pdf = either("Abrir Roteiro.pdf", "Open Roteiro.pdf")

    @walk.step("attachments-01-chat-open")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation("Rui Teste")

    @walk.step("attachments-02-tiles")
    def _():
        backend_post("/__dev/bot/media", {"conversationId": rui_chat})
        me.sees(download_pdf, role="push button", deadline_s=30)
        me.sees(either("Descarregar Passeio.mp4", "Download Passeio.mp4"), role="push button")
        blocked = either("Baixar agora", "Download now", "Sem ligação", "Offline")

        def image_tile():
            if me.tree.find_all("push button", image):
                return "downloaded"
            if me.tree.find_all("push button", blocked):
                return "blocked"
            return None
        if me.tree.wait("the image's tile downloaded or waiting for a tap", image_tile, 30) == "blocked":
            me.press(blocked)
            me.sees(image, role="push button", deadline_s=30)

    @walk.step("attachments-03-download")
    def _():
        me.press(download_pdf)
        me.sees(open_pdf, role="push button", deadline_s=30)

    @walk.step("attachments-04-open")
    def _():
        me.press(open_pdf)

        def handed():
            if not os.path.exists(opened):
                return None
            with open(opened, encoding="utf-8") as lines:
                names = [urllib.parse.unquote(re.sub(r"^file://", "", line.strip())) for line in lines if line.strip()]
            return next((name for name in names if name.endswith("/Roteiro.pdf")), None)
        path = me.tree.wait("the PDF handed to the desktop's opener", handed, 20)
        with open(path, "rb") as copy:
            if not copy.read(5).startswith(b"%PDF"):
                raise StepFailed(f"the opened copy {path} is not the PDF received")
        if os.stat(path).st_mode & 0o222:
            raise StepFailed(f"the opened copy {path} can be written to")

    def preview_back():
        """The preview page's back button once the page has slid in all the way (the chat's own
        stays where the chat's header is)."""
        for node in me.tree.find_all("push button", either("Voltar", "Back")):
            try:
                if me.tree.extents(node)[0] <= 16:
                    return node
            except NotImplementedError:
                continue
        return None

    @walk.step("attachments-05-preview")
    def _():
        me.press(image)
        me.sees("Pôr do sol.png", role="image", deadline_s=20)
        me.tree.wait("the preview page in place", preview_back, 10)

    @walk.step("attachments-06-back")
    def _():
        me.tree.press(me.tree.wait("the preview's back button", preview_back, 10))
        me.tree.wait_gone("image", "Pôr do sol.png", deadline_s=10)
        me.composer()
        me.program.check_log()

    return me


def shared_content_walk(world, walk, log_path):
    """Rui sends enough files into the demo account's chat for more than one page; the contact's
    info page opens its shared content: the filters switch between media and documents, the list
    pages in the rest by scrolling, a downloaded photo is saved, and "Liberar espaço" removes
    this computer's copy of a file, the row then saying it stays in the chat."""
    me = Person(world, walk, log_path)
    rui_chat = "dc0000000000000000000001"
    shared = either("Conteúdo partilhado", "Shared content")
    free_space = either("Liberar espaço", "Free up space")
    photo = re.compile(r"^Pôr do sol\.png, (Imagem|Image)$")
    document = re.compile(r"^Roteiro\.pdf, ")
    end = either("Fim do conteúdo partilhado.", "End of shared content.")
    on_device = re.compile(r" (neste aparelho|on this device)$")

    def click(node):
        """A click at the middle of `node`, as a mouse does: the chat menu's entries offer no
        accessible action of their own inside their popup."""
        x, y, width, height = me.tree.extents(node)
        me.tree.pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")

    def scroll_to_end():
        """Turns the mouse wheel over the list until its footer says the end is reached."""
        def reached():
            if me.tree.find_all(None, end):
                return True
            lists = me.tree.find_all("list", shared)
            if lists:
                x, y, width, height = me.tree.extents(lists[0])
                for _ in range(5):
                    me.tree.pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b5c")
            return False
        me.tree.wait("the end of the shared content", reached, 60)

    @walk.step("shared-01-chat-open")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation("Rui Teste")
        # Four files a message set: nine of them are more than one page of thirty.
        for _ in range(9):
            backend_post("/__dev/bot/media", {"conversationId": rui_chat})
        me.sees(either("Descarregar Roteiro.pdf", "Download Roteiro.pdf"), role="push button", deadline_s=30)

    @walk.step("shared-02-browser")
    def _():
        me.press(either("Mais opções da conversa", "More chat options"))
        click(me.tree.wait_for("list item", either("Dados do contato", "Contact info")))
        me.press(either("Mídia, links e docs", "Media, links and docs"))
        me.sees(shared, role="list", deadline_s=30)

    @walk.step("shared-03-filters")
    def _():
        me.press(either("Documentos", "Documents"), role="check box")
        me.sees(document, deadline_s=20)
        me.tree.wait_gone("image", photo, deadline_s=10)
        me.press(either("Mídia", "Media"), role="check box")
        me.sees(photo, role="image", deadline_s=20)
        me.tree.wait_gone(None, document, deadline_s=10)
        me.press(either("Todos", "All"), role="check box")
        me.tree.wait("every kind listed again", lambda: me.tree.find_all("image", re.compile(r", (Áudio|Audio|Vídeo|Video)$")), 20)

    @walk.step("shared-04-paged")
    def _():
        scroll_to_end()
        backend = backend_get("/__dev/state")
        items = [a for m in backend["collections"]["chat_messages"] if m.get("conversationId") == rui_chat
                 for a in m.get("attachments", [])]
        if len(items) <= 30:
            raise StepFailed(f"only {len(items)} files in the chat: nothing to page")

    @walk.step("shared-05-save-photo")
    def _():
        me.press(either("Mídia", "Media"), role="check box")
        me.sees(photo, role="image", deadline_s=20)
        # The automatic rules may hold the photo back until it is asked for.
        tile = me.tree.find_all("image", photo)[0]
        for held in me.tree.find_all("push button", either("Baixar agora", "Download now"), within=tile):
            me.tree.press(held)
        me.press("Salvar imagem na galeria", deadline_s=30)
        me.sees(either("Imagem guardada na galeria", "Image saved to gallery"), role="push button", deadline_s=30)

    @walk.step("shared-06-storage")
    def _():
        # By the mouse: the key that presses it would reach the info page's own back button next.
        me.press(either("Voltar", "Back"))
        me.press(either("Liberar espaço de armazenamento", "Free up storage"))
        me.sees(free_space, role="label", deadline_s=20)
        me.sees(on_device, deadline_s=30)

    @walk.step("shared-07-remove-copy")
    def _():
        copies = len(me.tree.find_all(None, on_device))
        me.press("Remover cópia do aparelho")
        me.press("Remover cópia")
        me.tree.wait("one copy fewer on this device",
                     lambda: len(me.tree.find_all(None, on_device)) < copies, 20)
        me.program.check_log()

    return me


def presence_of(email):
    """The backend's presence status of the user signed in with `email`, or None."""
    state = backend_get("/__dev/state")
    user = next((user for user in state["users"] if user.get("email") == email), None)
    if user is None:
        return None
    records = state["collections"].get("realtime_presence", [])
    return next((record["status"] for record in records if record["userId"] == user["id"]), None)


def window_walk(world, walk, log_path):
    """The main window minimised and restored by the desktop's window manager: the program stays
    up and sound, and the host's visibility report reaches the backend through the app, which
    shows the person offline while the window is minimised and online again once restored."""
    me = Person(world, walk, log_path)
    chats = either("Conversas", "Chats")
    window = {}

    def wait_presence(wanted):
        # Sooner than the app's own resampling (every 30 s): the news comes from the host's event.
        me.tree.wait(f"the backend seeing the person {wanted}", lambda: presence_of(DEMO) == wanted, deadline_s=15)

    @walk.step("window-01-signed-in")
    def _():
        world.start_window_manager()
        me.start()
        me.sign_in(DEMO)
        me.sees(chats, deadline_s=60)
        pid = me.tree.process_id()
        ids = [line for line in world.window_tool("search", "--onlyvisible", "--pid", str(pid)).split() if line]
        if not ids:
            raise StepFailed("no visible window of the program on the display")
        window["id"] = ids[0]
        wait_presence("online")

    @walk.step("window-02-minimised")
    def _():
        world.window_tool("windowminimize", "--sync", window["id"])
        wait_presence("offline")
        me.program.check_alive()

    @walk.step("window-03-restored")
    def _():
        world.window_tool("windowactivate", "--sync", window["id"])
        wait_presence("online")
        # The same window, still signed in, takes input again.
        me.sees(chats, deadline_s=20)
        me.open_conversation("Rui Teste")
        me.program.check_alive()
        me.program.check_log()

    return me


def documents_of(world, names):
    """Small PDF files of these names in the person's documents folder, as the desktop names it in
    the run's configuration (where the file dialog opens); their paths."""
    documents = os.path.join(world.temp, "Documentos")
    os.makedirs(documents)
    os.makedirs(os.path.join(world.data, "config"), exist_ok=True)
    with open(os.path.join(world.data, "config", "user-dirs.dirs"), "w") as dirs:
        dirs.write(f'XDG_DOCUMENTS_DIR="{documents}"\n')
    paths = []
    for name in names:
        paths.append(os.path.join(documents, name))
        with open(paths[-1], "wb") as file:
            file.write(b"%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n")
    return paths


def save_media_setting_walk(world, walk, log_path):
    """The settings tab's "Salvar na pasta Imagens": switched on, it stays on through a restart
    (the switch-on time is stored for the signed-in account), and switched off again."""
    me = Person(world, walk, log_path)
    switch_name = "Salvar na pasta Imagens"
    checked = None

    def setting():
        return me.tree.wait_for(None, switch_name, deadline_s=30)

    def wait_checked(wanted):
        me.tree.wait(f"the switch reading {'on' if wanted else 'off'}",
                     lambda: setting().getState().contains(checked) == wanted, deadline_s=20)

    def open_settings():
        me.press(either("Configurações", "Settings"))
        me.tree.wait_for(None, either("Guardar as novas fotos e vídeos recebidos neste dispositivo após o download.",
                                      "Save new photos and videos received on this device after downloading."),
                         deadline_s=30)

    @walk.step("save-media-01-switched-on")
    def _():
        nonlocal checked
        me.start()
        checked = me.tree.pyatspi.STATE_CHECKED
        me.sign_in(DEMO)
        me.sees(either("Conversas", "Chats"), deadline_s=60)
        open_settings()
        wait_checked(False)
        me.tree.press(me.tree.wait_for_enabled(None, switch_name))
        wait_checked(True)

    @walk.step("save-media-02-kept-through-a-restart")
    def _():
        me.restart()
        me.sees(either("Conversas", "Chats"), deadline_s=60)
        open_settings()
        wait_checked(True)

    @walk.step("save-media-03-switched-off")
    def _():
        me.tree.press(me.tree.wait_for_enabled(None, switch_name))
        wait_checked(False)

    return me


def video_walk(world, walk, log_path):
    """Opens the demo videos from the signed-in home: a channel post plays through the loopback
    relay (its time moves), seeks back, mutes and unmutes, goes full screen and comes back."""
    me = Person(world, walk, log_path)
    time_text = re.compile(r"^(\d+):(\d\d) / \d+:\d\d$")

    def first_position():
        """The seconds the first controls bar's time shows, or None before it shows."""
        for node in me.tree.find_all(None, time_text):
            minutes, seconds = time_text.match(harness.Tree._name(node)).groups()
            return int(minutes) * 60 + int(seconds)
        return None

    @walk.step("video-01-demo-page")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.sees(either("Conversas", "Chats"), deadline_s=60)
        me.press(either("Configurações", "Settings"))
        me.tree.press(me.tree.wait_for_enabled(None, either("Vídeos de demonstração", "Demo videos"), deadline_s=30))
        # The posts are loaded through the relay when their play buttons show.
        me.sees(either("Reproduzir vídeo", "Play video"), role="push button", deadline_s=60)

    @walk.step("video-02-plays")
    def _():
        me.press(either("Reproduzir vídeo", "Play video"))
        me.tree.wait("the video's time moving", lambda: (first_position() or 0) >= 1, deadline_s=30)

    @walk.step("video-03-seek")
    def _():
        me.tree.wait("the video's time moving", lambda: (first_position() or 0) >= 1, deadline_s=30)
        me.press(either("Voltar 10 segundos", "Rewind 10 seconds"))
        me.tree.wait("the video back at its start", lambda: first_position() == 0, deadline_s=30)
        me.program.check_log()

    @walk.step("video-04-mute")
    def _():
        me.press(either("Silenciar vídeo", "Mute video"))
        me.press(either("Ativar som", "Unmute"))
        me.sees(either("Silenciar vídeo", "Mute video"), role="push button")

    @walk.step("video-05-full-screen")
    def _():
        me.press(either("Tela cheia", "Full screen"))
        me.press(either("Sair da tela cheia", "Exit full screen"))
        me.tree.wait_gone(None, either("Sair da tela cheia", "Exit full screen"), deadline_s=20)
        # Back on the demo page, not further.
        me.sees(either("Tela cheia", "Full screen"), role="push button")
        me.sees(either("Vídeos de demonstração", "Demo videos"))
        me.program.check_log()

    return me


CACHE_USAGE = re.compile(r"^(?:Cache vazio|Cache empty|(\d+(?:\.\d)?) (B|KB|MB|GB) · \d+ (?:ficheiros?|files?))$")


def cache_bytes(text):
    """The byte count the attachment cache's row shows (0 for an empty cache), or None for
    another text (the size still being measured)."""
    found = CACHE_USAGE.match(text)
    if not found:
        return None
    if found.group(1) is None:
        return 0
    return float(found.group(1)) * {"B": 1, "KB": 1024, "MB": 1024 ** 2, "GB": 1024 ** 3}[found.group(2)]


def attachment_cache_walk(world, walk, log_path):
    """A document Rui sends the demo account is downloaded and takes room in the attachment cache
    the settings tab measures; cleared there after a confirmation, the size drops, and the chat
    offers the document for download again, since its copy is gone."""
    me = Person(world, walk, log_path)
    rui_chat = "dc0000000000000000000001"
    download_pdf = either("Descarregar Roteiro.pdf", "Download Roteiro.pdf")
    open_pdf = either("Abrir Roteiro.pdf", "Open Roteiro.pdf")
    settings = either("Configurações", "Settings")
    measured = {}

    def shown_bytes():
        for node in me.tree.find_all(None, CACHE_USAGE):
            return cache_bytes(harness.Tree._name(node))
        return None

    def open_settings():
        if not me.tree.find_all("push button", settings):
            me.press(either("Voltar", "Back"))
        me.press(settings)

    @walk.step("attachment-cache-01-downloaded")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation("Rui Teste")
        backend_post("/__dev/bot/media", {"conversationId": rui_chat})
        me.press(download_pdf, deadline_s=30)
        me.sees(open_pdf, role="push button", deadline_s=30)

    @walk.step("attachment-cache-02-size")
    def _():
        open_settings()
        measured["before"] = me.tree.wait("the attachment cache's size above nothing",
                                          lambda: shown_bytes() or None, deadline_s=30)

    @walk.step("attachment-cache-03-cleared")
    def _():
        me.press(either("Limpar cache de anexos", "Clear attachment cache"))
        me.sees(either("Limpar cache de anexos?", "Clear attachment cache?"), deadline_s=10)
        me.press(either("Limpar", "Clear"))
        me.sees(either("Cache de anexos limpo.", "Attachment cache cleared."), deadline_s=30)
        me.tree.wait("the attachment cache's size dropping",
                     lambda: (lambda now: now is not None and now < measured["before"])(shown_bytes()), deadline_s=30)

    @walk.step("attachment-cache-04-chat-offers-the-download-again")
    def _():
        me.press(either("Conversas", "Chats"))
        me.open_conversation("Rui Teste")
        me.sees(download_pdf, role="push button", deadline_s=30)
        me.program.check_log()

    return me


def clear_group_walk(world, walk, log_path):
    """Clears the history of one of the demo account's groups from its chat header's menu: after
    the confirmation the chat shows none of the old messages and the group stays in the list."""
    me = Person(world, walk, log_path)
    group = "Família"
    rows = re.compile(r"^(Mensagem de .+|Message from .+|Mensagem recebida|Message received|Mensagem própria|Your message)$")
    clear = either("Limpar conversa", "Clear chat")
    asking = either("Limpar conversa?", "Clear chat?")

    def click(node):
        """A click at the middle of `node`, as a mouse does: the chat menu's entries offer no
        accessible action of their own inside their popup."""
        x, y, width, height = me.tree.extents(node)
        me.tree.pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")

    @walk.step("clear-group-01-chat-open")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation(group)
        me.tree.wait("the group's messages in its chat", lambda: me.tree.find_all("list item", rows), deadline_s=30)

    @walk.step("clear-group-02-confirmation")
    def _():
        me.press(either("Mais opções da conversa", "More chat options"))
        click(me.tree.wait_for("list item", clear))
        me.sees(asking, deadline_s=20)

    @walk.step("clear-group-03-cleared")
    def _():
        me.press(clear)
        me.tree.wait_gone(None, asking, deadline_s=20)
        me.tree.wait("the chat without its old messages", lambda: not me.tree.find_all("list item", rows), deadline_s=30)
        me.composer()

    @walk.step("clear-group-04-still-listed")
    def _():
        me.sees(group, role="list item", deadline_s=30)
        me.program.check_log()

    return me


def group_creation_walk(world, walk, log_path):
    """Creates a group with Rui from "Novo grupo": finds him in the directory, chooses him, names
    the group and lands in its chat, whose header names the group."""
    me = Person(world, walk, log_path)
    group = "Grupo de teste"

    @walk.step("group-01-sign-in")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.sees("Rui Teste", deadline_s=60)

    @walk.step("group-02-participants")
    def _():
        me.press(either("Nova conversa", "New chat"))
        me.press(either("Novo grupo", "New group"), role=None)
        me.sees(either("Escolha os participantes", "Choose participants"))
        me.tree.set_text(me.field(either("Nome ou #número Trivalo", "Name or Trivalo #number")), "Rui")
        chosen = re.compile(r"^2 (de 256 membros \(incluindo você\)|of 256 members \(including you\))$")
        # Each key searches again, and a running search hides the rows: a press that met a row
        # on its way out is made again once the newest answer is shown.
        for attempt in range(3):
            me.press(re.compile(r"^Rui Teste\b"), role="list item", deadline_s=30)
            try:
                me.sees(chosen, deadline_s=5)
                break
            except StepFailed:
                if attempt == 2:
                    raise

    @walk.step("group-03-identity")
    def _():
        me.press(either("Continuar criação do grupo", "Continue creating group"))
        me.sees(either("Identidade do grupo", "Group identity"))
        me.tree.set_text(me.field(either("Nome do grupo", "Group name")), group)

    @walk.step("group-04-chat")
    def _():
        me.press(either("Criar grupo", "Create group"))
        me.composer(deadline_s=30)
        me.sees(group, deadline_s=30)
        me.tree.wait_gone(None, either("Identidade do grupo", "Group identity"), deadline_s=10)
    return me


def location_walk(world, walk, log_path):
    """Sends a typed point from the chat's location editor: "Localização", the options menu's
    "Digitar coordenadas", the point reviewed and sent, and the server holding its message."""
    me = Person(world, walk, log_path)
    point = "geo:-23.561620,-46.656020"

    @walk.step("location-01-chat")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.sees("Rui Teste", deadline_s=60)
        me.open_conversation("Rui Teste")

    @walk.step("location-02-editor")
    def _():
        me.press(either("Anexar", "Attach"))
        me.press(either("Localização", "Location"), role=None)
        me.sees(either("Enviar minha localização atual", "Send my current location"), deadline_s=20)

    @walk.step("location-03-coordinates")
    def _():
        me.press(either("Opções de localização"), role=None)
        me.press(either("Digitar coordenadas", "Enter coordinates"), role=None)
        me.tree.set_text(me.field("Latitude"), "-23.56162")
        me.tree.set_text(me.field("Longitude"), "-46.65602")
        me.press(either("Revisar ponto"))
        me.sees(either("Revisar localização"), deadline_s=20)
        me.sees("-23.561620, -46.656020")

    @walk.step("location-04-sent")
    def _():
        me.press(either("Enviar localização", "Send location"))
        me.composer(deadline_s=30)

        def sent():
            return [m for m in backend_get("/__dev/state")["collections"].get("chat_messages", [])
                    if m.get("content") == point]
        me.tree.wait("the point's message on the server", sent, deadline_s=30)
        time.sleep(1)
        if len(sent()) != 1:
            raise StepFailed(f"the server holds {json.dumps(sent())[:500]}")

    @walk.step("location-05-card-and-details")
    def _():
        # The own point's card shows its map at once; its open button leads to the details page,
        # whose embedded map the person asks for.
        me.sees(either("Minha localização, -23.561620, -46.656020", "My location, -23.561620, -46.656020"),
                deadline_s=20)
        me.press("Ver ponto", role=None)
        me.sees(either("Abrir no OpenStreetMap", "Open in OpenStreetMap"), deadline_s=20)
        tiles_before = len(backend_get("/__dev/maps").get("tiles", []))
        me.press(either("Mostrar mapa aqui", "Show map here"))
        me.sees("© OpenStreetMap contributors", deadline_s=20)
        me.tree.wait("the details map's tiles", lambda: len(backend_get("/__dev/maps").get("tiles", [])) > tiles_before,
                     deadline_s=20)
        world.screenshot("location-05-details-map")
        me.press(either("Voltar", "Back"))
        me.composer(deadline_s=20)
    return me


def group_info_walk(world, walk, log_path):
    """Opens the details page of a group the demo account owns from its chat's title: the header
    and members, the full member list searched by name, and a participant added through the
    picker, whom the server then holds as a member."""
    me = Person(world, walk, log_path)
    group = "Família"

    def members_of_group():
        conversations = backend_get("/__dev/state")["collections"].get("chat_conversations", [])
        return next((c.get("memberIds", []) for c in conversations if c.get("title") == group), [])

    @walk.step("group-info-01-details")
    def _():
        me.start()
        me.sign_in(DEMO)
        me.open_conversation(group)
        me.press(group)
        me.sees(either("Detalhes do grupo", "Group details"), deadline_s=20)
        me.sees(either("3 participantes", "3 participants"), deadline_s=20)
        # The page scrolls; the management card lies below the members.
        me.tree.wait_for(None, either("Gerenciar grupo", "Manage group"), deadline_s=20, scrolled_away=True)
        world.screenshot("group-info-01-details")

    @walk.step("group-info-02-members")
    def _():
        me.press(either("Ver todos", "See all"))
        me.sees(either("Membros", "Members"), deadline_s=20)
        me.tree.set_text(me.field(re.compile(r"^(Pesquisar membros do grupo|Buscar|Search)$")), "bia")
        me.sees(re.compile(r"^Bia Lima"), deadline_s=20)
        world.screenshot("group-info-02-members")
        me.press(either("Voltar", "Back"))
        me.sees(either("Detalhes do grupo", "Group details"), deadline_s=20)

    @walk.step("group-info-03-add")
    def _():
        before = len(members_of_group())
        me.tree.press(me.tree.wait_for(None, either("Adicionar participantes", "Add participants"), deadline_s=20,
                                       scrolled_away=True))
        me.sees(either("Adicionar membros", "Add members"), deadline_s=20)
        me.tree.set_text(me.field(either("Nome ou #número Trivalo", "Name or Trivalo #number")), "Caio")
        # Each key searches again and a running search hides the rows: a press that met a row on
        # its way out is made again once the newest answer shows.
        for attempt in range(3):
            me.press(re.compile(r"^Caio Souza\b"), role="list item", deadline_s=30)
            try:
                # "Adicionar" waits for a choice.
                me.tree.wait_for_enabled("push button", either("Adicionar", "Add"), deadline_s=5)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        me.press(either("Adicionar", "Add"))
        me.sees(either("Detalhes do grupo", "Group details"), deadline_s=20)
        me.tree.wait("the new member on the server", lambda: len(members_of_group()) == before + 1, deadline_s=30)
        me.sees(either("4 participantes", "4 participants"), deadline_s=30)
        world.screenshot("group-info-03-added")
        me.program.check_log()
    return me


def open_peer_info(me, peer):
    """Signs in to the demo account and opens `peer`'s info page from their chat's title."""
    me.start()
    me.sign_in(DEMO)
    me.open_conversation(peer)
    me.press(peer)
    me.sees(either("Informações da conversa", "Chat info"), deadline_s=20)


def direct_info_walk(world, walk, log_path):
    """Opens a person's info page from the chat's title, pins the chat from the more-options sheet,
    mutes it for an hour through its switch (the server holds both), chooses a call tone in the
    picker the page opens over itself, and comes back to the chat through the in-chat search."""
    me = Person(world, walk, log_path)
    peer = "Rui Teste"

    def my_state():
        conversations = backend_get("/__dev/state")["collections"]
        direct = next((c for c in conversations.get("chat_conversations", [])
                       if c.get("type") == "direct" and sorted(c.get("memberIds", [])) ==
                       sorted(["de0000000000000000000001", "de0000000000000000000002"])), None)
        if direct is None:
            return {}
        return next((s for s in conversations.get("chat_user_states", [])
                     if s.get("conversationId") == direct["id"] and s.get("userId") == "de0000000000000000000001"), {})

    def on_info_page(role, name):
        """The control of `role` named `name` on the info page: the first after its title, in tree
        order (the chat under the page, and the home beside it, have controls of the same names)."""
        def found():
            titled = False
            for node in me.tree.nodes(scrolled_away=True):
                node_name, node_role = harness.Tree._name(node), harness.Tree._role(node)
                if not titled:
                    titled = node_role == "label" and either("Informações da conversa", "Chat info").match(node_name)
                elif (role is None or node_role == role) and name.match(node_name):
                    return node
            return None
        return me.tree.wait(f"{name.pattern!r} on the info page", found, deadline_s=20)

    @walk.step("direct-info-01-page")
    def _():
        open_peer_info(me, peer)
        me.sees(either("Mídia, links e docs", "Media, links and docs"), deadline_s=20)
        world.screenshot("direct-info-01-page")

    @walk.step("direct-info-02-pin")
    def _():
        pinned = bool(my_state().get("pinned"))
        me.tree.press(on_info_page("push button", either("Mais opções", "More options")))
        me.press(either("Desafixar conversa", "Unpin chat") if pinned else either("Fixar conversa", "Pin chat"),
                 role=None)
        me.tree.wait("the pin on the server", lambda: bool(my_state().get("pinned")) != pinned, deadline_s=30)

    @walk.step("direct-info-03-mute")
    def _():
        if my_state().get("muted"):
            raise StepFailed("the demo chat with Rui starts muted")
        # The mute switch lies below the fold of the page's list; the keyboard reaches it there.
        me.tree.press(me.tree.wait_for("check box", either("Silenciar notificações"), deadline_s=20,
                                       scrolled_away=True))
        me.press(either("1 hora", "1 hour"), role=None, deadline_s=20)
        me.tree.wait("the mute on the server", lambda: bool(my_state().get("muted")), deadline_s=30)
        switch = me.tree.wait_for("check box", either("Silenciar notificações"), deadline_s=20, scrolled_away=True)
        me.tree.wait("the switch on", lambda: switch.getState().contains(me.tree.pyatspi.STATE_CHECKED), deadline_s=20)
        world.screenshot("direct-info-03-muted")

    @walk.step("direct-info-04-call-tone")
    def _():
        me.tree.press(on_info_page(None, re.compile(r"^(Toque de chamada|Ringtone)\b")))
        me.sees(either("Para todas as chamadas de voz e vídeo nesta conta e neste aparelho.",
                       "For all voice and video calls on this account and device."), deadline_s=20)
        aurora = me.tree.wait_for_enabled(None, "Aurora", deadline_s=20)
        # A click, as a mouse chooses a row of a sheet.
        x, y, width, height = me.tree.extents(aurora)
        me.tree.pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")
        me.tree.wait("Aurora chosen",
                     lambda: me.tree.wait_for(None, "Aurora").getState().contains(me.tree.pyatspi.STATE_CHECKED),
                     deadline_s=20)
        world.screenshot("direct-info-04-call-tone-chosen")
        # A click beside the sheet closes it.
        me.tree.pyatspi.Registry.generateMouseEvent(20, 120, "b1c")
        me.tree.wait_gone(None, "Aurora", deadline_s=20)
        me.program.check_log()

    @walk.step("direct-info-05-search")
    def _():
        me.tree.press(on_info_page(None, either("Pesquisar na conversa", "Search in chat")))
        me.tree.wait_gone(None, either("Informações da conversa", "Chat info"), deadline_s=20)
        me.sees(either("Fechar pesquisa", "Close search"), deadline_s=20)
        me.program.check_log()
    return me


def retained_info_walk(world, walk, log_path):
    """Without a network the program sees, a person's info page comes from the local history: it
    shows who they are, and a call asked from it answers with the offline notice."""
    me = Person(world, walk, log_path)
    peer = "Rui Teste"

    @walk.step("retained-info-01-page")
    def _():
        open_peer_info(me, peer)
        me.sees(either("Pesquisar na conversa", "Search in chat"), deadline_s=20)
        world.screenshot("retained-info-01-page")

    @walk.step("retained-info-02-offline-call")
    def _():
        me.press(either("Ligar", "Call"))
        me.sees(either("Você está sem internet. Conecte-se e tente novamente."), deadline_s=20)
        me.press(either("Voltar", "Back"))
        me.composer(deadline_s=20)
        me.program.check_log()
    return me


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--walk", required=True, choices=["person", "big-account", "demo-call", "voice", "notices", "window",
                                                        "attachments-send", "save-media-setting", "attachments-receive",
                                                        "attachment-cache", "shared-content", "video", "clear-group",
                                                        "group-creation", "location", "group-info", "direct-info",
                                                        "retained-info"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--steps", default="")
    parser.add_argument("--skip", default="")
    parser.add_argument("--screenshots", help="where the screenshots go (build/screenshots/e2e)")
    args = parser.parse_args()
    harness.enter_private_world([os.path.abspath(__file__)] + sys.argv[1:])
    if args.walk == "demo-call":
        harness.give_network_address()
    if args.walk in ("attachments-receive", "attachment-cache", "shared-content", "direct-info"):
        # The program downloads only on a network it sees: an address beside loopback, and a
        # default route (the desktop's network monitor counts a machine without one as offline).
        harness.give_network_address()
        subprocess.run(["ip", "route", "add", "default", "dev", "trv-e2e0"], check=True)

    screenshots = args.screenshots or os.path.join(args.build, "screenshots", "e2e")
    log_path = os.path.join(screenshots, f"{args.walk}.log")
    os.makedirs(screenshots, exist_ok=True)
    if os.path.exists(log_path):
        os.remove(log_path)
    world = harness.World(ROOT, args.build, screenshots)
    walk = harness.Walk(world, args.walk, selected=[s for s in args.steps.split(",") if s] or None,
                        skipped=[s for s in args.skip.split(",") if s])
    me = None
    try:
        world.start()
        if args.walk == "person":
            document, = documents_of(world, ["Relatorio-de-teste.pdf"])
            me = person_walk(world, walk, log_path, {"document": document})
        elif args.walk == "attachments-send":
            me = attachments_send_walk(world, walk, log_path, documents_of(
                world, ["Relatorio-mensal.pdf", "Orcamento-anual.pdf", "Plano-de-obra.pdf"]))
        elif args.walk == "demo-call":
            me = demo_call_walk(world, walk, log_path, screenshots)
        elif args.walk == "voice":
            me = voice_walk(world, walk, log_path)
        elif args.walk == "notices":
            me = notices_walk(world, walk, log_path)
        elif args.walk == "window":
            me = window_walk(world, walk, log_path)
        elif args.walk == "save-media-setting":
            me = save_media_setting_walk(world, walk, log_path)
        elif args.walk == "attachments-receive":
            me = attachments_receive_walk(world, walk, log_path)
        elif args.walk == "attachment-cache":
            me = attachment_cache_walk(world, walk, log_path)
        elif args.walk == "shared-content":
            me = shared_content_walk(world, walk, log_path)
        elif args.walk == "video":
            me = video_walk(world, walk, log_path)
        elif args.walk == "clear-group":
            me = clear_group_walk(world, walk, log_path)
        elif args.walk == "group-creation":
            me = group_creation_walk(world, walk, log_path)
        elif args.walk == "location":
            me = location_walk(world, walk, log_path)
        elif args.walk == "group-info":
            me = group_info_walk(world, walk, log_path)
        elif args.walk == "direct-info":
            me = direct_info_walk(world, walk, log_path)
        elif args.walk == "retained-info":
            me = retained_info_walk(world, walk, log_path)
        else:
            me = big_account_walk(world, walk, log_path)
        status = walk.run()
        if status == 0 and me.program is not None:
            code = me.stop()
            me.program.check_log()
            if code != 0:
                print(f"e2e {args.walk}: the program ended with {code} when closed", flush=True)
                status = 1
        print(f"e2e {args.walk}: {'passed' if status == 0 else 'FAILED'}; log in {log_path}", flush=True)
        return status
    finally:
        if me is not None and me.program is not None and me.program.process.poll() is None:
            try:
                me.program.stop()
            except StepFailed:
                pass
        world.stop()


if __name__ == "__main__":
    sys.exit(main())
