// The channel tree of an open channel list. It fills as the list's groups
// answer: each program item goes where its run (free TV, scrambled TV, free
// radio, scrambled radio), its list entry and its place in its group's PAT
// put it, with its stream items under it as a fill inserts them. A group that
// sent nothing stands in the free television run by the list's name.
#pragma once

#include "playback/channel_tree.h"
#include "state/channel_list.h"

#include <vector>

// Clears the tree and builds its images; no item yet.
void BeginListTree();
// Inserts the items of the open list's program (CurrentChannelList.programs).
void InsertListedProgram(int entryIndex);
// Takes the program's item (a silent group's, once it has answered) out.
void RemoveListedProgram(int entryIndex);

// The run a listed program joins; -1 when the tree does not list it.
int ListedProgramRun(const ListedProgram& program);
// The items of the whole list's tree in the order it shows them, as the scan
// dump prints them.
ChannelTreePlan PlanListTree(const std::vector<ListedProgram>& programs);
