/*
 * Keeps an index of the host's loaded menu groups and VBA projects, so that the load sequence can
 * ask what is there without listing the host each time. Each index is an optional: unset means not
 * read yet, while set but empty means nothing is loaded or the reading failed. Questions fill it
 * on demand, and the loader's own loads and unloads are then entered by hand.
 */
#include "loading/host_contents.h"

#include <exception>
#include <utility>

#include "ports/host.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::loading {

std::string NormalisedMenuFileName(const std::string& file_name) {
  auto name = UpperCase(file_name);
  // "C:\a.mnc" and "C:\a.cui" both become "C:\A.MNS", so one key finds either.
  ReplaceAllInPlace(name, ".MNC", ".MNS");
  ReplaceAllInPlace(name, ".CUI", ".MNS");
  return name;
}

FileKey::FileKey(const std::string& path) : upper_(UpperCase(path)) {}

HostContents::HostContents(host::Application& acad_app, std::string version)
    : acad_app_(acad_app), version_(std::move(version)) {}

HostContents::~HostContents() = default;

void HostContents::ReadMenuGroups() {
  // Set before the host is asked, so a failed reading leaves an empty index and is not tried again
  // at every question. On a second reading this also destroys all earlier entries.
  groups_.emplace();
  std::vector<std::unique_ptr<host::MenuGroup>> groups;
  try {
    groups = acad_app_.MenuGroups();
  } catch (const std::exception& error) {
    Traced(
        [&] { return std::string("MenuGroups cannot be read, taken as none: ") + error.what(); });
    return;
  }
  for (auto& group : groups) {
    std::string file;
    try {
      file = NormalisedMenuFileName(group->MenuFileName());
    } catch (const std::exception&) {
      continue;  // a group that cannot tell its file matches no entry
    }
    // Only the first group of a file is ever asked for its name; the others stand behind it
    // for when the loader unloads it.
    (*groups_)[std::move(file)].push_back({std::move(group), std::nullopt});
  }
}

HostContents::Group* HostContents::FirstGroup(const FileKey& menu) {
  const auto& upper_path = menu.upper();
  if (!groups_) ReadMenuGroups();
  auto found = groups_->find(upper_path);
  if (found == groups_->end() || found->second.empty()) return nullptr;
  // Neither object nor name marks the placeholder that MenuGroupLoaded leaves.
  if (!found->second.front().object && !found->second.front().name) {
    // A group this sequence loaded: the host names it; read it as it stands now.
    ReadMenuGroups();
    // The reading replaced the map, so the earlier iterator is no longer valid.
    found = groups_->find(upper_path);
    if (found == groups_->end() || found->second.empty()) return nullptr;
  }
  auto& first = found->second.front();
  if (!first.name) {
    try {
      first.name = first.object->Name();
    } catch (const std::exception&) {
      // Stored as empty, not left unset, so the host is not asked again for this entry.
      first.name = std::string();
    }
  }
  return &first;
}

std::string HostContents::MenuGroupName(const FileKey& menu) {
  const auto* group = FirstGroup(menu);
  return group ? *group->name : std::string();
}

bool HostContents::HasMenuGroup(const FileKey& menu) {
  if (!groups_) ReadMenuGroups();
  const auto found = groups_->find(menu.upper());
  if (found == groups_->end() || found->second.empty()) return false;
  const auto& first = found->second.front();
  // Answered without the name, which would cost a new reading of all groups.
  if (!first.object && !first.name) return true;  // loaded by this sequence
  return !MenuGroupName(menu).empty();
}

void HostContents::MenuGroupLoaded(const FileKey& file_loaded) {
  // Filed under the normalised name: a loaded "X.CUI" is found by the entry "X.MNS".
  if (!groups_) ReadMenuGroups();
  (*groups_)[NormalisedMenuFileName(file_loaded.upper())].push_back({nullptr, std::nullopt});
}

void HostContents::MenuGroupUnloaded(const FileKey& menu) {
  // With no index there is nothing to correct; the first question will read the host as it is
  // then.
  if (!groups_) return;
  const auto found = groups_->find(menu.upper());
  if (found == groups_->end() || found->second.empty()) return;
  // The next group of the same file, if there is one, moves to the front. An emptied list keeps
  // its key, which is why look-ups also test for an empty list.
  found->second.erase(found->second.begin());
}

void HostContents::ReadProjects() {
  projects_.emplace();
  std::vector<std::unique_ptr<host::VBProject>> projects;
  try {
    projects = acad_app_.VBProjects();
  } catch (const std::exception& error) {
    Traced(
        [&] { return std::string("VBProjects cannot be read, taken as none: ") + error.what(); });
    return;
  }
  for (const auto& project : projects) {
    try {
      // Counted because several projects may share a file.
      ++(*projects_)[UpperCase(project->FileName())];
    } catch (const std::exception&) {
      // This project cannot tell its file; it matches no entry.
    }
  }
}

bool HostContents::HasProject(const FileKey& project) {
  if (!projects_) ReadProjects();
  return projects_->count(project.upper()) != 0;
}

void HostContents::ProjectLoaded(const FileKey& project) {
  if (!projects_) ReadProjects();
  ++(*projects_)[project.upper()];
}

void HostContents::ProjectUnloaded(const FileKey& project) {
  if (!projects_) return;
  const auto found = projects_->find(project.upper());
  if (found == projects_->end()) return;
  // HasProject tests only for the key, so a count of zero must go: from 2, the first unload leaves
  // 1 and the second erases the entry.
  if (--found->second <= 0) projects_->erase(found);
}

}  // namespace zet::loading
