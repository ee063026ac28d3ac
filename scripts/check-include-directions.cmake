cmake_minimum_required(VERSION 3.25)

# Fails when a source file includes a header of a folder above its own, or
# when the model libraries (Platform, BrellinSynth, BrellinFuzzmoor) include
# Qt: views observe the models, never the other way round.
#
#   cmake -DROOT=<checkout> -P scripts/check-include-directions.cmake
#
# The table below is the one statement of which folder may include which. A
# folder may always include its own headers (sub-folders included), and the
# headers of every folder it lists, and of everything those list in turn. Each
# source folder of a module must have a row: a new folder is placed on the
# staircase when it is made, not found out later.

# Each row: a folder, then the folders it may include. A folder written with a
# trailing "/." holds only the files straight in it, so a sub-folder nobody
# placed is refused rather than taken for part of its parent.
set(table
  # Platform stands alone: our stand-ins for the system's services.
  "Platform:"
  # The engine's lowest rooms: lock-free queues, buses, engine identity and
  # binding, random values, envelopes, the message centre, scope capture, paths.
  "BrellinSynth/Queues: Platform"
  "BrellinSynth/Buses: Platform"
  "BrellinSynth/Binding: Platform"
  "BrellinSynth/Random: Platform"
  "BrellinSynth/Envelopes: Platform"
  "BrellinSynth/Messaging: Platform"
  "BrellinSynth/Scope: Platform"
  "BrellinSynth/Paths: Platform"
  # The generator protocol, and what generators use beyond it.
  "BrellinSynth/Graph: BrellinSynth/Queues BrellinSynth/Buses"
  "BrellinSynth/Buffers: BrellinSynth/Graph BrellinSynth/Binding"
  "BrellinSynth/AudioFiles: BrellinSynth/Buffers"
  # Value streams for demand-rate sequencing, below the generators that play them.
  "BrellinSynth/Patterns: Platform BrellinSynth/Random BrellinSynth/Envelopes"
  # The trigger rules and the trigger families: on the protocol alone, below
  # every family with a trigger input.
  "BrellinSynth/Generators/Triggers: BrellinSynth/Graph"
  # The option kinds: plain values with no behaviour, which the table fills
  # take as well as the generators.
  "BrellinSynth/Generators/Math/OptionKinds.h:"
  # The table fills and wavetable sets: buffers drawn on the control side,
  # below every generator that reads them.
  "BrellinSynth/Generators/Tables: BrellinSynth/Buffers BrellinSynth/Generators/Math/OptionKinds.h"
  # The chaotic maps: on the protocol and the interpolation kinds alone.
  "BrellinSynth/Generators/Chaos: BrellinSynth/Graph BrellinSynth/Generators/Math/OptionKinds.h"
  # Every generator family; families may use one another.
  "BrellinSynth/Generators: BrellinSynth/Graph BrellinSynth/Buffers BrellinSynth/AudioFiles BrellinSynth/Random BrellinSynth/Envelopes BrellinSynth/Patterns BrellinSynth/Generators/Triggers BrellinSynth/Generators/Math/OptionKinds.h BrellinSynth/Generators/Tables"
  # The neural amp: the model record, its file importer (strict JSON from
  # Platform) and the LSTM generator, on the shared inline curves of Math;
  # what stands on the engine reaches it with the other families.
  "BrellinSynth/Generators/Neural: BrellinSynth/Generators"
  # The dynamic stochastic oscillators: their walks draw on the noises' seed
  # rule and rate classes; what stands on the engine reaches them with the
  # other families.
  "BrellinSynth/Generators/Stochastic: BrellinSynth/Generators"
  # The pointer as a control source: the bridge registry and the mouse
  # generators, on the protocol alone.
  "BrellinSynth/Generators/Input: BrellinSynth/Graph"
  # The spectral chain, its stages and the spectrum capture, which rotates
  # its captures as the scope does.
  "BrellinSynth/Generators/Spectral: BrellinSynth/Generators BrellinSynth/Scope"
  # The buffer players and recorders: a recorder's run and levels are live
  # parameters, nodes the control side writes while the render plays.
  "BrellinSynth/Generators/Buffer: BrellinSynth/Generators BrellinSynth/Engine/Parameters"
  # The spatial generators: the quad panners' azimuth and position are live
  # parameters, nodes any thread sets while the render plays.
  "BrellinSynth/Generators/Spatial: BrellinSynth/Generators BrellinSynth/Engine/Parameters"
  # The grain generators: the live-input granulator's density and spreads are
  # live parameters too, and its ring is read by the buffer players' reader.
  "BrellinSynth/Generators/Grains: BrellinSynth/Generators BrellinSynth/Generators/Buffer"
  # The engine: parameters, the node tree, the engine core. None of them sees
  # a generator family.
  "BrellinSynth/Engine/Parameters: BrellinSynth/Graph BrellinSynth/Binding"
  "BrellinSynth/Engine/Nodes: BrellinSynth/Engine/Parameters BrellinSynth/Buffers"
  "BrellinSynth/Engine/Core: BrellinSynth/Engine/Nodes BrellinSynth/Messaging BrellinSynth/Scope BrellinSynth/Random BrellinSynth/Envelopes BrellinSynth/Paths"
  # The one place that sees both the node tree and the generator families:
  # the bus shortcuts synthesizers build their graphs with.
  "BrellinSynth/Shortcuts: BrellinSynth/Engine/Nodes BrellinSynth/Generators"
  # What stands on the engine.
  "BrellinSynth/Drivers: BrellinSynth/Engine/Core BrellinSynth/AudioFiles"
  "BrellinSynth/Sequencing: BrellinSynth/Engine/Core"
  # MIDI: typed messages and their packet words, and the engine's MIDI client
  # over the platform's MIDI layer, whose handlers change the engine through
  # the message context; the clock follower sets a tempo clock's tempo.
  "BrellinSynth/Midi: BrellinSynth/Engine/Core BrellinSynth/Sequencing"
  # The engine host: engines under roles, and offline render jobs, each on
  # an engine and offline driver of its own.
  "BrellinSynth/Host: BrellinSynth/Drivers BrellinSynth/Engine/Core"
  # Voice pools: voices in a group, handed out per note; a failed rollback
  # is reported in the message centre.
  "BrellinSynth/Voices: BrellinSynth/Engine/Core BrellinSynth/Messaging"
  # The plug-in building blocks: the host render driver over the engine, the
  # parameter tree over the live parameters, host MIDI into a voice pool.
  "BrellinSynth/PlugIn: BrellinSynth/Drivers BrellinSynth/Midi BrellinSynth/Voices"
  # OSC: messages, bundles and their wire codec, the address-pattern matcher,
  # and the UDP client and server, whose handlers change the engine through
  # the message context.
  "BrellinSynth/Osc: BrellinSynth/Engine/Core"
  # The score's values: exact time, metre, note values, pitch spelling and the
  # notation vocabulary, plain values on the platform alone.
  "BrellinSynth/Score/Values: Platform"
  # The score model: elements, parts and sections, lowered to timed events;
  # the tuplet warning reaches the message centre.
  "BrellinSynth/Score/Model: BrellinSynth/Score/Values BrellinSynth/Patterns BrellinSynth/Messaging"
  # Scores to and from Standard MIDI files, and the score player on the
  # engine's routines; the Midi room brings the engine core and Sequencing.
  "BrellinSynth/Score/MIDI: BrellinSynth/Score/Model BrellinSynth/Midi"
  # MusicXML, on the score model: documents read into scores through the one
  # adapter that sees the XML parser; the export's written items, their passes
  # and the note and direction writers, whose spanner balance warnings reach
  # the message centre.
  "BrellinSynth/MusicXML: BrellinSynth/Score/Model"
  # Intervals, scales, pitch collections and tone rows over the score's values.
  "BrellinSynth/Theory: BrellinSynth/Score/Values"
  # Processes: named sounds a body builds on the engine, each play in a group
  # and route bus of its own, torn down when the envelope has ended; a play
  # may stream its route bus to a stem file.
  "BrellinSynth/Performance: BrellinSynth/Engine/Core BrellinSynth/Engine/Nodes BrellinSynth/Generators BrellinSynth/Shortcuts BrellinSynth/Sequencing BrellinSynth/Messaging"
  "BrellinSynth/.: BrellinSynth/Performance BrellinSynth/Engine/Core BrellinSynth/Shortcuts BrellinSynth/Drivers BrellinSynth/Host BrellinSynth/Voices BrellinSynth/PlugIn BrellinSynth/Sequencing BrellinSynth/Midi BrellinSynth/Osc BrellinSynth/Generators BrellinSynth/Generators/Neural BrellinSynth/Generators/Buffer BrellinSynth/Generators/Spectral BrellinSynth/Generators/Grains BrellinSynth/Generators/Input BrellinSynth/Generators/Spatial BrellinSynth/Score/Values BrellinSynth/Score/Model BrellinSynth/Score/MIDI BrellinSynth/MusicXML BrellinSynth/Theory BrellinSynth/Generators/Stochastic"
  # The modules.
  "BrellinFuzzmoor: BrellinSynth/."
  # The Qt layer every view stands on, below the views themselves.
  "BrellinUI/Foundation: BrellinSynth/."
  "BrellinUI: BrellinUI/Foundation BrellinSynth/."
  # The application's views. The context handed down the view tree sits at
  # the module's root, below every family of views: a family may include it
  # and nothing else of the root.
  "BrellinFuzzmoorUI/ViewContext.h: BrellinUI BrellinFuzzmoor"
  # Which content a face holds, by the pedal's exact class: the mapping
  # strip asks it too, for the looper's rows.
  "BrellinFuzzmoorUI/Faces/FaceContent.h: BrellinFuzzmoor"
  # A board's title and the board bar's other rules: the mapping sheet names
  # unnamed boards as the bar does.
  "BrellinFuzzmoorUI/Board/BoardBarRules.h:"
  # The bindings of a pedal: its mapping rows, badges, strip and legend; the
  # mapping sheet and the MIDI indicator.
  "BrellinFuzzmoorUI/Mapping: BrellinFuzzmoorUI/ViewContext.h BrellinFuzzmoorUI/Faces/FaceContent.h BrellinFuzzmoorUI/Board/BoardBarRules.h BrellinUI BrellinFuzzmoor"
  # The pedal face and its parts; the face places the mapping strip.
  "BrellinFuzzmoorUI/Faces: BrellinFuzzmoorUI/ViewContext.h BrellinFuzzmoorUI/Mapping BrellinUI BrellinFuzzmoor"
  "BrellinFuzzmoorUI/Toolbar: BrellinUI BrellinFuzzmoor"
  # The board's flow editor with its faces, and the cards of a board's
  # routing: the splitter's and the stereo route's.
  # The drag payloads' grammar, which the palette writes too, below both.
  "BrellinFuzzmoorUI/Board/FlowPayload.h:"
  "BrellinFuzzmoorUI/Board: BrellinFuzzmoorUI/Board/FlowPayload.h BrellinFuzzmoorUI/ViewContext.h BrellinFuzzmoorUI/Faces BrellinUI BrellinFuzzmoor"
  # The board components no window opens: the section, board and router
  # panels with their faces and routing cards, the board-stack view with
  # the board bar, scope panel and engine settings, the flow layout, and the
  # board editor with its saved versions (shared through the library's
  # share offer).
  "BrellinFuzzmoorUI/BoardComponents: BrellinFuzzmoorUI/ViewContext.h BrellinFuzzmoorUI/Faces BrellinFuzzmoorUI/Board BrellinFuzzmoorUI/Toolbar BrellinFuzzmoorUI/Library BrellinUI BrellinFuzzmoor"
  # The pedal palette writes the flow editor's drag payloads.
  "BrellinFuzzmoorUI/Palette: BrellinFuzzmoorUI/Board/FlowPayload.h BrellinUI BrellinFuzzmoor"
  # The platform's own wording (what this system says where another names its
  # cloud service), shared by the library views and the main window.
  "BrellinFuzzmoorUI/PlatformTexts.h: BrellinFuzzmoor"
  # The rig library's column, its name prompt, sharing and failure alerts.
  "BrellinFuzzmoorUI/Library: BrellinFuzzmoorUI/PlatformTexts.h BrellinUI BrellinFuzzmoor"
  # The main window: the library column beside the content column, every
  # sheet and alert of the window, the key monitor, and the help page.
  "BrellinFuzzmoorUI/MainWindow: BrellinFuzzmoorUI/ViewContext.h BrellinFuzzmoorUI/PlatformTexts.h BrellinFuzzmoorUI/Faces BrellinFuzzmoorUI/Mapping BrellinFuzzmoorUI/Toolbar BrellinFuzzmoorUI/Board BrellinFuzzmoorUI/Palette BrellinFuzzmoorUI/Library BrellinUI BrellinFuzzmoor"
  "BrellinFuzzmoorUI: BrellinFuzzmoorUI/Faces BrellinFuzzmoorUI/Mapping BrellinFuzzmoorUI/Toolbar BrellinFuzzmoorUI/Board BrellinFuzzmoorUI/Palette BrellinFuzzmoorUI/Library BrellinFuzzmoorUI/MainWindow BrellinUI BrellinFuzzmoor"
  "FuzzmoorBuilder: BrellinFuzzmoorUI"
)

set(folders "")
foreach(row IN LISTS table)
  string(REGEX REPLACE "^([^:]*):.*$" "\\1" folder "${row}")
  string(REGEX REPLACE "^[^:]*:[ ]*" "" lower "${row}")
  string(REPLACE " " ";" lower "${lower}")
  # A folder may have several rows: what they list adds up.
  if(NOT folder IN_LIST folders)
    list(APPEND folders "${folder}")
  endif()
  string(MAKE_C_IDENTIFIER "below_${folder}" key)
  list(APPEND ${key} ${lower})
endforeach()

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# The folder a path belongs to: the longest row that is a prefix of it.
function(folder_of path out)
  set(best "")
  foreach(folder IN LISTS folders)
    if(folder MATCHES "/\\.$")
      string(REGEX REPLACE "/\\.$" "" exact "${folder}")
      if(path STREQUAL exact)
        set(${out} "${folder}" PARENT_SCOPE)
        return()
      endif()
      continue()
    endif()
    string(LENGTH "${folder}" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    string(LENGTH "${path}" pn)
    if(head STREQUAL folder AND (pn EQUAL n OR path MATCHES "^${folder}/"))
      string(LENGTH "${best}" bn)
      if(n GREATER bn)
        set(best "${folder}")
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Everything a folder may include: its rows, closed over what they list.
foreach(folder IN LISTS folders)
  string(MAKE_C_IDENTIFIER "below_${folder}" key)
  set(reach "${${key}}")
  set(todo "${reach}")
  while(todo)
    list(POP_FRONT todo next)
    string(MAKE_C_IDENTIFIER "below_${next}" nextKey)
    foreach(lower IN LISTS ${nextKey})
      if(NOT lower IN_LIST reach)
        list(APPEND reach "${lower}")
        list(APPEND todo "${lower}")
      endif()
    endforeach()
  endwhile()
  string(MAKE_C_IDENTIFIER "reach_${folder}" key)
  set(${key} "${reach}")
endforeach()

set(modules Platform BrellinSynth BrellinFuzzmoor BrellinUI BrellinFuzzmoorUI FuzzmoorBuilder)
set(sources "")
foreach(module IN LISTS modules)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${module}/*.h" "${ROOT}/${module}/*.cpp")
  list(APPEND sources ${found})
endforeach()

# The libraries below the views never see the desktop toolkit.
set(qtFree Platform BrellinSynth BrellinFuzzmoor)

set(faults 0)
foreach(source IN LISTS sources)
  string(REGEX REPLACE "/.*$" "" module "${source}")
  if(module IN_LIST qtFree)
    file(STRINGS "${ROOT}/${source}" qtLines REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
    foreach(line IN LISTS qtLines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*$" "\\1" header "${line}")
      message("${source}: includes <${header}>: ${module} is a model library and may not include Qt")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endif()
  get_filename_component(dir "${source}" DIRECTORY)
  folder_of("${dir}" own)
  if(own STREQUAL "")
    message("${source}: its folder has no row in the include-direction table")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    folder_of("${header}" theirs)
    if(theirs STREQUAL "" OR theirs STREQUAL own)
      continue()
    endif()
    # A file may reach down into the folders below its own and into its own sub-folders.
    string(MAKE_C_IDENTIFIER "reach_${own}" ownKey)
    if(theirs IN_LIST ${ownKey} OR theirs MATCHES "^${own}/")
      continue()
    endif()
    message("${source}: includes \"${header}\": ${own} may not include ${theirs}")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the direction table, in ${count} files")
endif()
message("include directions: ${count} files, all includes point down")
