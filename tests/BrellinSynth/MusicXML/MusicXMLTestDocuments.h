#pragma once
// Documents the MusicXML tests read, written by hand as notation programs
// write theirs, and small builders for fixtures of a few lines.
#include "BrellinSynth/Score/Values/Articulation.h"

#include <string>
#include <string_view>

namespace fuzzmoor::test::mxldoc {

/// The articulations the reader makes, as one letter for tables of events:
/// legato 'L', staccato 'S', normal '-', anything else '?'.
inline char articulationLetter(brellin::Articulation articulation) {
    if (articulation == brellin::Articulation::legato) return 'L';
    if (articulation == brellin::Articulation::staccato) return 'S';
    return articulation == brellin::Articulation::normal ? '-' : '?';
}

inline const std::string prologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
    "\"http://www.musicxml.org/dtds/partwise.dtd\">\n";

/// A one-part document around `measures` (the measures themselves, written
/// out), after `prologue`.
inline std::string onePart(std::string_view measures, std::string_view partList = "") {
    std::string document = prologue + "<score-partwise version=\"4.0\">\n<part-list>\n";
    document += partList.empty() ? "<score-part id=\"P1\"><part-name>Solo</part-name></score-part>\n" : partList;
    document += "</part-list>\n<part id=\"P1\">\n";
    document += measures;
    return document + "\n</part>\n</score-partwise>\n";
}

/// One measure holding `content`, the first with divisions 1 unless the
/// content sets its own.
inline std::string measure(std::string_view content) {
    return "<measure number=\"1\">" + std::string(content) + "</measure>\n";
}

/// A pitched note: step, octave, duration in divisions, and anything more
/// (voice, tie, notations) after the duration.
inline std::string note(std::string_view step, int octave, int duration, std::string_view more = "") {
    return "<note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + std::string(more) + "</note>";
}

/// A flute and a two-staff piano with two voices: a pickup, 4/4 then 3/4 in
/// measure 3 and 6/8 in measure 5, metronome 96 then 72 in measure 4, chords,
/// a tie across a barline, a slur, a staccato, a grace note, a cue note,
/// backup and forward, dynamics, a crescendo, the pedal, a bass clef on
/// staff 2, repeats and two endings; with the furniture a notation program
/// writes around them.
inline const std::string twoPartScore = prologue + R"(<score-partwise version="4.0">
  <work><work-title>Two Parts</work-title></work>
  <identification>
    <creator type="composer">Someone</creator>
    <encoding><software>Hand</software><encoding-date>2026-12-18</encoding-date>
      <supports element="accidental" type="yes"/></encoding>
  </identification>
  <defaults><scaling><millimeters>7</millimeters><tenths>40</tenths></scaling>
    <page-layout><page-height>1683</page-height><page-width>1190</page-width></page-layout></defaults>
  <credit page="1"><credit-type>title</credit-type><credit-words default-x="595" default-y="1626">Two Parts</credit-words></credit>
  <part-list>
    <part-group type="start" number="1"><group-symbol>bracket</group-symbol></part-group>
    <score-part id="P1">
      <part-name>Flute</part-name>
      <part-abbreviation>Fl.</part-abbreviation>
      <score-instrument id="P1-I1"><instrument-name>Flute</instrument-name></score-instrument>
      <midi-instrument id="P1-I1"><midi-channel>1</midi-channel><midi-program>74</midi-program></midi-instrument>
    </score-part>
    <score-part id="P2">
      <part-name>Piano</part-name>
      <score-instrument id="P2-I1"><instrument-name>Piano</instrument-name></score-instrument>
      <midi-instrument id="P2-I1"><midi-channel>2</midi-channel><midi-program>1</midi-program></midi-instrument>
    </score-part>
    <part-group type="stop" number="1"/>
  </part-list>
  <part id="P1">
    <measure number="0" implicit="yes" width="120">
      <print><system-layout><system-margins><left-margin>70</left-margin></system-margins></system-layout></print>
      <attributes>
        <divisions>2</divisions>
        <key><fifths>-1</fifths><mode>major</mode></key>
        <time><beats>4</beats><beat-type>4</beat-type></time>
        <clef><sign>G</sign><line>2</line></clef>
      </attributes>
      <direction placement="above">
        <direction-type><metronome parentheses="no"><beat-unit>quarter</beat-unit><per-minute>96</per-minute></metronome></direction-type>
        <direction-type><dynamics><p/></dynamics></direction-type>
        <sound tempo="96"/>
      </direction>
      <note default-x="80"><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type><stem>down</stem>
        <lyric number="1"><syllable>single</syllable><text>Ah</text></lyric></note>
    </measure>
    <measure number="1">
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type>
        <notations><slur type="start" number="1"/></notations></note>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type></note>
      <note><pitch><step>F</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type>
        <notations><slur type="stop" number="1"/></notations></note>
      <note><pitch><step>G</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type>
        <notations><articulations><staccato placement="above"/></articulations></notations></note>
    </measure>
    <measure number="2">
      <barline location="left"><bar-style>heavy-light</bar-style><repeat direction="forward"/></barline>
      <direction><direction-type><words font-style="italic">dolce</words></direction-type></direction>
      <note><pitch><step>G</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>half</type></note>
      <note><pitch><step>A</step><octave>5</octave></pitch><duration>4</duration><tie type="start"/><voice>1</voice><type>half</type>
        <notations><tied type="start"/></notations></note>
    </measure>
    <measure number="3">
      <attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>
      <note><pitch><step>A</step><octave>5</octave></pitch><duration>2</duration><tie type="stop"/><voice>1</voice><type>quarter</type>
        <notations><tied type="stop"/></notations></note>
      <note><pitch><step>G</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>half</type></note>
    </measure>
    <measure number="4">
      <barline location="left"><ending number="1" type="start"/></barline>
      <direction placement="above">
        <direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>72</per-minute></metronome></direction-type>
        <sound tempo="72"/>
      </direction>
      <direction placement="below"><direction-type><dynamics><f/></dynamics></direction-type></direction>
      <note><pitch><step>F</step><octave>5</octave></pitch><duration>6</duration><voice>1</voice><type>half</type><dot/></note>
      <barline location="right"><bar-style>light-heavy</bar-style><ending number="1" type="stop"/><repeat direction="backward"/></barline>
    </measure>
    <measure number="5">
      <attributes><time><beats>6</beats><beat-type>8</beat-type></time></attributes>
      <barline location="left"><ending number="2" type="start"/></barline>
      <note><cue/><pitch><step>C</step><octave>5</octave></pitch><duration>3</duration><voice>1</voice><type size="cue">quarter</type><dot/></note>
      <note><rest/><duration>3</duration><voice>1</voice><type>quarter</type><dot/></note>
      <barline location="right"><ending number="2" type="discontinue"/></barline>
    </measure>
  </part>
  <part id="P2">
    <measure number="0" implicit="yes">
      <attributes>
        <divisions>4</divisions>
        <key><fifths>-1</fifths></key>
        <time><beats>4</beats><beat-type>4</beat-type></time>
        <staves>2</staves>
        <clef number="1"><sign>G</sign><line>2</line></clef>
        <clef number="2"><sign>F</sign><line>4</line></clef>
      </attributes>
      <note><rest/><duration>4</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
    </measure>
    <measure number="1">
      <note><grace slash="yes"/><pitch><step>D</step><octave>4</octave></pitch><voice>1</voice><type>eighth</type><stem>up</stem><staff>1</staff></note>
      <note><pitch><step>F</step><octave>4</octave></pitch><duration>8</duration><voice>1</voice><type>half</type><staff>1</staff></note>
      <note><chord/><pitch><step>A</step><octave>4</octave></pitch><duration>8</duration><voice>1</voice><type>half</type><staff>1</staff></note>
      <note><chord/><pitch><step>C</step><octave>5</octave></pitch><duration>8</duration><voice>1</voice><type>half</type><staff>1</staff></note>
      <note><pitch><step>F</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type><beam number="1">begin</beam><staff>1</staff></note>
      <note><chord/><pitch><step>A</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <backup><duration>16</duration></backup>
      <direction placement="below">
        <direction-type><pedal type="start" line="yes"/></direction-type>
        <voice>2</voice><staff>2</staff>
      </direction>
      <note><pitch><step>F</step><octave>3</octave></pitch><duration>16</duration><voice>2</voice><type>whole</type><staff>2</staff></note>
    </measure>
    <measure number="2">
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <direction placement="below"><direction-type><wedge type="crescendo" number="1"/></direction-type><voice>1</voice><staff>1</staff></direction>
      <note><pitch><step>B</step><alter>-1</alter><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type><accidental>flat</accidental><staff>1</staff></note>
      <note><pitch><step>A</step><octave>4</octave></pitch><duration>8</duration><voice>1</voice><type>half</type><staff>1</staff></note>
      <direction><direction-type><wedge type="stop" number="1"/></direction-type><voice>1</voice><staff>1</staff></direction>
      <backup><duration>16</duration></backup>
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>16</duration><voice>2</voice><type>whole</type><staff>2</staff></note>
    </measure>
    <measure number="3">
      <attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>
      <note><pitch><step>F</step><octave>4</octave></pitch><duration>12</duration><voice>1</voice><type>half</type><dot/><staff>1</staff></note>
      <note><chord/><pitch><step>A</step><octave>4</octave></pitch><duration>12</duration><voice>1</voice><type>half</type><dot/><staff>1</staff></note>
      <note><chord/><pitch><step>C</step><octave>5</octave></pitch><duration>12</duration><voice>1</voice><type>half</type><dot/><staff>1</staff></note>
      <backup><duration>12</duration></backup>
      <forward><duration>4</duration><voice>2</voice><staff>2</staff></forward>
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>8</duration><voice>2</voice><type>half</type><staff>2</staff></note>
    </measure>
    <measure number="4">
      <direction><direction-type><dynamics><f/></dynamics></direction-type><voice>1</voice><staff>1</staff></direction>
      <note><pitch><step>A</step><octave>4</octave></pitch><duration>12</duration><voice>1</voice><type>half</type><dot/><staff>1</staff></note>
      <backup><duration>12</duration></backup>
      <direction><direction-type><pedal type="stop"/></direction-type><voice>2</voice><staff>2</staff></direction>
      <note><pitch><step>F</step><octave>3</octave></pitch><duration>12</duration><voice>2</voice><type>half</type><dot/><staff>2</staff></note>
    </measure>
    <measure number="5">
      <attributes><time><beats>6</beats><beat-type>8</beat-type></time></attributes>
      <note><pitch><step>F</step><octave>4</octave></pitch><duration>6</duration><voice>1</voice><type>quarter</type><dot/><staff>1</staff></note>
      <note><rest/><duration>6</duration><voice>1</voice><type>quarter</type><dot/><staff>1</staff></note>
      <backup><duration>12</duration></backup>
      <note><pitch><step>F</step><octave>3</octave></pitch><duration>12</duration><voice>2</voice><type>half</type><dot/><staff>2</staff></note>
    </measure>
  </part>
</score-partwise>
)";

}  // namespace fuzzmoor::test::mxldoc
