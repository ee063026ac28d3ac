/*
 * Holds the text of the help pages as one constant table and hands out a reference to it. Each
 * topic gives a title, a symbol name, an introduction and a list of tips, in that order, and the
 * topics stand in the order they are listed. Nothing here is computed or looked up, so the text
 * does not follow the program: shortcuts, control names and menu paths are written out by hand. A
 * change to one of those elsewhere needs a matching edit here.
 */
#include "BrellinFuzzmoorUI/MainWindow/HelpTopics.h"

namespace fuzzmoor::ui {

// The wording is the player's manual. Where it named another desktop's keys,
// cloud service or audio system, it says what this one does: Ctrl for the
// menu key, Super and Alt for the learn modifiers, the local rig folder.
const std::vector<HelpTopic>& helpTopics() {
    // Built once, on the first call, and kept until the program ends; the language makes that
    // first construction thread-safe. Adjacent string literals join into one, so only a comma ends
    // a tip: leave one out and two tips silently merge, and drop the blank at the end of a piece
    // and two words run together. Some facts appear under several topics, such as the muted start
    // of the input, the Ctrl+Shift set-list slots and the part Ctrl plays, and have to be changed
    // in each. "Test Loop" and "In 0" repeat titles from inputPickerItems, and "Bypass Rig" one
    // from headerSwitchLook.
    static const std::vector<HelpTopic> topics{
        {"Setup & Starting the Engine",
         "power",
         "Fuzzmoor runs your guitar — or a built-in test phrase — through a chain of pedals. Configure the audio, "
         "then press Start.",
         {
             "Set the sample Rate and the input/output channel counts in the top-right controls.",
             "Press Start to run the engine; press again to Stop. Most controls stay live while running.",
             "Input starts MUTED every time you press Start — a safety default so nothing squeals the instant the "
             "engine spins up. The Input Mute button (microphone icon, left of the Start button) pulses red while "
             "muted; click it to let your instrument through.",
             "Bypass Rig compares your sound with and without the whole pedalboard.",
         }},
        {"Keyboard Shortcuts",
         "keyboard",
         "With a hardware keyboard, these speed up live use.",
         {
             "Ctrl+1–Ctrl+9 switch to (and solo) boards 1–9 — the fastest way to change board live.",
             "Ctrl+Shift+1–Ctrl+Shift+9 and Ctrl+Shift+0 load set-list rigs 1–10 in the order shown in the Rigs "
             "list — build a set list by reordering rigs, then step through them hands-free.",
             "Ctrl+Z undoes the last board edit and Ctrl+Shift+Z redoes it — add / remove / move a pedal, board, or "
             "routing split. Ctrl+M mutes and unmutes the whole rig (a hard silence of all output, distinct from "
             "Bypass Rig, which passes your dry signal through).",
             "The menu bar adds: Ctrl+N New Rig, Ctrl+S Save Rig, Ctrl+E Export Archive, Ctrl+I Import Archive, "
             "Edit ▸ Undo / Redo (Ctrl+Z / Ctrl+Shift+Z), Ctrl+B Add Board, Ctrl+Shift+R Start / Stop Recording, "
             "Ctrl+? or F1 Help, and Rigs ▸ Set List (the Ctrl+Shift rig slots).",
             "The board and set-list shortcuts, plus Ctrl+Z / Ctrl+Shift+Z (undo / redo) and Ctrl+M (mute), also "
             "work while the Help window is in front.",
         }},
        {"Choosing an Input",
         "waveform",
         "Pick what feeds the board, and mute it when you need silence.",
         {
             "Input ▸ Test Loop plays a built-in phrase, so you can hear the rig with no guitar connected.",
             "Input ▸ In 0 uses your audio interface (through JACK, PulseAudio or ALSA). New rigs open on In 0.",
             "Input Mute (microphone icon, left of Start) is a hard gate on the incoming signal — distinct from Rig "
             "Mute, which silences the OUTPUT. Use it to stop feedback or handling noise while you set up. It pulses "
             "red while muted, and re-arms muted on every Start.",
             "The input mute is MIDI-mappable — bind it to a footswitch or key in MIDI / Control Mapping for a "
             "hands-free panic mute of your instrument.",
         }},
        {"Boards & Rigs",
         "square.stack.3d.up",
         "A rig is a set of boards; a board is a chain of pedals.",
         {
             "Drag a pedal from the palette onto the chain to add it; drop it onto a pedal to insert before it; tap a "
             "palette pedal to append.",
             "Add boards with +. Solo / Blend / All choose which boards you hear; XFade sets the crossfade time; each "
             "board has S (solo) and B (bypass).",
             "Pre-board is one chain that processes your input once, before the board split, and feeds every board — "
             "good for a shared tuner, compressor, or noise gate. Tap + Pre-board to start it; it hides when empty.",
             "Post-board is one chain after all boards are mixed down — good for a global reverb, a limiter, or a "
             "final EQ across the whole rig. Tap + Post-board to start it; it hides when empty.",
             "Pre-board, the boards, and post-board scroll together top-to-bottom as one signal path; each board's "
             "chain scrolls sideways.",
             "The Rigs sidebar lists saved rigs, with New, Save, Save As, Duplicate, Rename, Delete, and Erase All.",
             "Reorder rigs into a set list by dragging a row, or via each rig's Move Up / Move Down menu. The order "
             "is saved and travels with an exported archive; the top ten map to Ctrl+Shift+1–Ctrl+Shift+0.",
             "Switching rigs keeps your current input — your live guitar stays selected instead of snapping back to "
             "the test loop.",
         }},
        {"Starter Rigs",
         "guitars",
         "Fuzzmoor ships a library of ready-to-play rigs so you always have somewhere to start.",
         {
             "The Rigs sidebar has a Mine / Starters toggle at the top: Mine is your own saved rigs; Starters is the "
             "shipped set, grouped by style — Fuzzmoor Walls, Dreampop, Classic, Ambient, and Experimental.",
             "Tap a starter to load it. To keep your tweaks, use Save As or Duplicate to make your own copy — saving "
             "directly over a starter asks first and offers Save as New Rig.",
             "Restore Starter Rigs (the rig-library ⋯ menu, or the Starters empty state) reinstalls the shipped rigs "
             "— handy if you deleted some, or to refresh them after an update.",
         }},
        {"Amp Models",
         "amplifier",
         "Amp Model pedals are complete guitar amplifiers — preamp, tone stack, power amp, and a built-in speaker "
         "cabinet in one pedal. They live in the Amp Model row of the palette.",
         {
             "Pick an amp from the Amp Model category. Each has its own voice: Gain (preamp drive), a Bass / Mid / "
             "Treble tone stack, and a Cab selector for its built-in speaker. Full-surface amps add signature "
             "controls — Master, Presence, Reverb, Tremolo, a channel switch, and so on.",
             "Gain (and a drive channel's Drive) read 1–11 with a musical taper: most of the usable grit spreads "
             "across the dial, with full saturation at the top.",
             "Master vs Level: Master drives the power-amp stage — turning it up saturates the amp like a real master "
             "volume. Level is a clean output trim applied after the amp; it changes loudness, not tone.",
             "No digital clipping: every amp ends in an analog-style soft limiter, so a driven amp compresses toward "
             "its ceiling instead of clipping harshly.",
             "Advanced controls (the sliders button at the top-right of the amp card open a pop-over): Sag, Bias, and "
             "Bias X — power-amp \"feel\" controls kept off the main face. Sag models power-supply droop and bloom "
             "(compression and touch response as you dig in); Bias sets the power tubes' operating point (cold = "
             "tighter, more bite; hot = warmer, rounder); Bias X balances the push-pull pair to shift the harmonic "
             "character. All are subtle set-and-leave voicing controls that default to neutral.",
         }},
        {"Cabinets & Microphones",
         "hifispeaker",
         "Every amp has a built-in cabinet, but you can also run a dedicated Cabinet pedal for full "
         "speaker-and-microphone control.",
         {
             "Built-in vs standalone: an amp's Cab selector picks its onboard speaker voicing — the quick path, one "
             "knob. For deeper control, set the amp's Cab to \"None (direct)\" and add a Cabinet pedal after it. (On "
             "\"None\" the amp sounds raw and fizzy by itself — expected; the Cabinet pedal is what supplies the "
             "speaker.)",
             "The Cabinet pedal's Cab selector chooses the speaker voicing, and Mic chooses the microphone — Dynamic, "
             "Ribbon, Condenser, or No Mic. The mic colour is baked into the same speaker response, so it costs "
             "nothing extra.",
             "Mic placement (the Cabinet's advanced pop-over, again via the top-right sliders button): Position moves "
             "the mic from on-axis (bright, on the dust cap) toward the cone edge (darker, smoother); Proximity runs "
             "from a distant, flat low end to a close-mic'd bass lift.",
             "Dual-mic (same pop-over): set Mic B to a second microphone to blend two mics. Mic Blend sets the A/B "
             "balance; Mic Offset spaces them apart for the comb colour of a real two-mic setup (a set-and-leave "
             "spacing control — sweeping it live acts like a flanger).",
         }},
        {"The Looper Pedal",
         "repeat",
         "The Looper records a phrase and plays it back in a loop, with up to four overdub tracks (A–D). The big "
         "Record button is a smart footswitch whose job changes with the looper's state.",
         {
             "Record (smart footswitch): first press records track A; press again to set the loop end and start "
             "playback (auto-overdubbing A); while playing it toggles overdub on the selected track.",
             "Free vs Sync to Tempo: Free loops are whatever length you play, captured instantly. Sync quantizes "
             "record-start and loop-close to the beat clock — so every loop is a whole number of beats. Sync needs "
             "the Tempo indicator On; it is disabled while tempo is off.",
             "Knobs: Playback sets loop level against your live signal; Overdub sets the record level of new "
             "overdubs; Feedback sets how much existing audio survives each pass (1.0 = keep forever); Crossfade "
             "smooths loop mute/unmute so it doesn't click.",
             "Reverse flips playback direction from the current position (in Sync it waits for the next beat). Stop "
             "halts now; Cue Stop arms a stop at the next loop end (press again to cancel); Reset clears every track "
             "back to empty.",
             "Tracks A–D: tap a dot to select the track Record overdubs into; tap a selected, recorded track again to "
             "mute or unmute it.",
             "MIDI: Record, Stop, Cue Stop, Reverse, Sync, Reset, and each Track A–D map as footswitch (Program "
             "Change) or key actions in MIDI / Control Mapping; the Crossfade / Playback / Overdub / Feedback knobs "
             "sweep from an expression pedal like any pedal knob.",
         }},
        {"Saving & Autosave",
         "square.and.arrow.down",
         "Your work is kept two ways.",
         {
             "Save writes the current rig to the highlighted library entry; Save As creates a new one.",
             "The working session autosaves continuously, so it returns on relaunch even without an explicit Save. "
             "The sidebar highlights the rig the session came from.",
         }},
        {"Where Rigs Are Kept",
         "internaldrive",
         "Your rig library is a folder of files on this computer.",
         {
             "Each saved rig is one file in the BrellinFuzzmoor/Rigs folder of your data folder (usually "
             "~/.local/share).",
             "Export Archive writes the whole library to one .fuzzmoor file; copy it to another computer and use "
             "Import Archive there, or open the file with Fuzzmoor Builder.",
         }},
        {"MIDI / Control",
         "pianokeys",
         "Map a MIDI foot controller or your computer keyboard for hands-free control.",
         {
             "The keys icon in the top bar lights green when a device is connected. Tap it to open MIDI / Control "
             "Mapping.",
             "Switches: footswitches and letter keys toggle Rig Bypass, Rig Mute, Input Mute, All Boards, and each "
             "board's Solo / Audible / Bypass or a pedal's bypass. Tap PC then press a footswitch, or Key then press a "
             "key. One switch or key can drive several actions at once — a scene.",
             "Keys fire only when you're not typing — while a text field (like a rig name) is focused, letters go to "
             "the field, not to your mappings.",
             "Hold Shift, Super, or Alt while learning to bind a modified key — a and Shift+a are separate triggers. "
             "Ctrl is reserved for the menu shortcuts.",
             "Expression (Control Change): an expression pedal sweeps any pedal knob or slider, or a board's Level. "
             "Tap Learn, then move the pedal. Invert reverses the sweep — map one CC to two controls and invert one "
             "for a crossfade.",
         }},
        {"Acknowledgments",
         "checkmark.seal",
         "Fuzzmoor is built on the Brellin audio-synthesis engine. Third-party resources and techniques used in this "
         "app:",
         {
             "Built on the Brellin audio-synthesis engine, released under its open-source licence.",
             "The Cabinet pedal's built-in speaker responses are synthesised with the standard published biquad "
             "coefficient formulas.",
             "The Cabinet pedal's built-in cab and microphone voicings are original impulse responses generated in "
             "code — not captures of any third-party speaker, microphone, or IR pack.",
             "The tube-amp voices' tone stacks follow a published analysis of the classic passive tone-stack "
             "circuit; the models are written from scratch and are no captures of specific hardware.",
         }},
    };
    // Returns the table itself and no copy: later calls give the same object, and since it is
    // const and static, references and pointers to its topics stay valid while the program runs.
    return topics;
}

}  // namespace fuzzmoor::ui
