// Scenes are builder functions registered under a name and, for the five scenes
// of the build list, an index. A load takes effect at the end of the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Scene {
    std::string name;
    int buildIndex = -1;
};

class AsyncOperation {
public:
    float progress = 0;  // rises over frames; 0.9 while waiting to activate
    bool isDone = false;
    bool allowSceneActivation = true;
};

namespace SceneManager {
using Builder = std::function<void()>;

// The build list: names at indexes 0..n-1.
void SetBuildList(const std::vector<std::string>& names);
const std::vector<std::string>& BuildList();
// Registers the builder of a scene (in the build list or an extra one).
void Register(const std::string& name, Builder builder);
bool Exists(const std::string& name);

void LoadScene(const std::string& name);
void LoadScene(int buildIndex);
std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);

Scene GetActiveScene();
bool LoadPending();

// Fires after a scene was built.
int AddSceneLoaded(std::function<void(const Scene&)> handler);
void RemoveSceneLoaded(int handle);

// Builds the named scene immediately, replacing the current one. Used at start-up
// and by tests; game code uses LoadScene.
bool LoadSceneNow(const std::string& name);

// Installs the end-of-frame hook; called once by Engine users.
void Install();
}  // namespace SceneManager

}  // namespace engine
