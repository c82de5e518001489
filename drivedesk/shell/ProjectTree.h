// Keeping the project tree in step with the project; all act on the one
// project pane (g_pProjectView) and do nothing without it.
#pragma once

class CProjectView;
class CShellDrive;
class CShellProject;

// Removes every record and node and forgets the shown project.
void ClearProjectTree();
// Shows a project (null: an empty tree); the same project again does nothing.
void RebuildProjectTree(CShellProject *pProject);
// Adds one drive's subtree; the drive must already be last in the project's list.
void AddProjectTreeDrive(CProjectView *pView, CShellDrive *pDrive);
// Removes a drive's subtree; called while the drive is still in the list.
void RemoveProjectTreeDrive(CShellDrive *pDrive);
// Drive node text "<name>(<state text>)": 0 on line, 2 connecting, else off line.
void UpdateProjectTreeLinkState(CShellDrive *pDrive, int nState);
// Drive node text "<name>(<run state>)" when the status block read starts at
// the drive's first status register (low 16 bits of lParam).
void UpdateProjectTreeRunState(CShellDrive *pDrive, int lParam);
// Group nodes again, after the hidden parameter mode changed.
void RebuildProjectTreeGroups();
// Selects and focuses the first parameter-edit node in the expanded tree.
void SelectProjectTreeParaNode();
