/*
 * Keeps named configuration sets in a property tree and copies their values, as strings, into
 * bound parameters. Editing or adding a set marks the state changed but inactive; activating a set
 * makes it both changed and active, and the next update() without arguments then applies it. The
 * public methods that touch this state take one mutex, which can be the object's own or one
 * supplied with the tree.
 */
#include <rtm/ConfigAdmin.h>

#include <algorithm>

namespace RTC
{
  namespace
  {
    const char* const defaultSetId = "default";
  }

  ConfigBase::ConfigBase(const char* name, const char* def_val) : name(name), default_value(def_val)
  {
  }

  ConfigBase::~ConfigBase() = default;

  // Only binds a reference to m_ownLock; the constructors must not lock through it.
  ConfigAdmin::ConfigAdmin(coil::Properties& configsets) : ConfigAdmin(configsets, m_ownLock) {}

  // A mutex can't be copied, so m_lock refers to treeLock, which must outlive this object.
  ConfigAdmin::ConfigAdmin(coil::Properties& configsets, std::mutex& treeLock)
    : m_lock(treeLock), m_configsets(configsets), m_activeId(defaultSetId), m_active(true),
      m_changed(false)
  {
  }

  ConfigAdmin::~ConfigAdmin() = default;

  // Names are unique: a second binding of the same name is refused and destroyed with the
  // argument, leaving the first in place. The pointer must not be null.
  bool ConfigAdmin::addBinding(std::unique_ptr<ConfigBase> param)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& bound : m_params)
      if (bound->name == param->name)
        return false;
    m_params.push_back(std::move(param));
    return true;
  }

  // The caller must hold m_lock. A parameter that the set doesn't mention keeps its present value.
  // Because the mutex isn't recursive, a parameter's update() must not call back into the locking
  // methods here.
  void ConfigAdmin::applySet(const coil::Properties& set)
  {
    for (const auto& param : m_params)
      {
        if (set.findNode(param->name) != nullptr)
          param->update(set[param->name].c_str());
      }
  }

  void ConfigAdmin::update()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // After a set has been edited, m_active is false and the change stays pending until
    // activateConfigurationSet() is called.
    if (!(m_changed && m_active))
      return;
    const coil::Properties* set = m_configsets.hasKey(m_activeId.c_str());
    if (set != nullptr)
      applySet(*set);
    // Cleared even when the active set no longer exists, so later calls don't repeat the lookup.
    m_changed = false;
  }

  // Applies the named set at once without making it active; m_changed and m_active stay as they
  // are, so a pending update() still runs.
  void ConfigAdmin::update(const char* config_set)
  {
    if (config_set == nullptr)
      return;
    std::lock_guard<std::mutex> guard(m_lock);
    const coil::Properties* set = m_configsets.hasKey(config_set);
    if (set != nullptr)
      applySet(*set);
  }

  void ConfigAdmin::update(const char* config_set, const char* config_param)
  {
    if (config_set == nullptr || config_param == nullptr)
      return;
    std::lock_guard<std::mutex> guard(m_lock);
    const coil::Properties* set = m_configsets.hasKey(config_set);
    if (set == nullptr)
      return;
    if (set->findNode(config_param) == nullptr)
      return;
    for (const auto& param : m_params)
      if (param->name == config_param)
        param->update((*set)[config_param].c_str());
  }

  bool ConfigAdmin::isExist(const char* param_name) const
  {
    if (param_name == nullptr)
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(
      m_params.begin(), m_params.end(),
      [&](const std::unique_ptr<ConfigBase>& param) { return param->name == param_name; });
  }

  bool ConfigAdmin::isChanged() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_changed;
  }

  bool ConfigAdmin::isActive() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_active;
  }

  std::string ConfigAdmin::getActiveId() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_activeId;
  }

  bool ConfigAdmin::haveConfig(const char* config_id) const
  {
    if (config_id == nullptr)
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_configsets.hasKey(config_id) != nullptr;
  }

  std::vector<coil::Properties> ConfigAdmin::getConfigurationSets() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<coil::Properties> sets;
    // Copies the sets so that callers can read them after the lock is released.
    for (const coil::Properties* set : m_configsets.getLeaf())
      sets.push_back(*set);
    return sets;
  }

  coil::Properties ConfigAdmin::getConfigurationSet(const char* config_id) const
  {
    // A null id is looked up as the empty name. An unknown id yields an empty set carrying that
    // id, so the caller can't tell it from an existing empty set.
    const char* id = config_id == nullptr ? "" : config_id;
    std::lock_guard<std::mutex> guard(m_lock);
    const coil::Properties* set = m_configsets.hasKey(id);
    return set != nullptr ? *set : coil::Properties(id);
  }

  coil::Properties ConfigAdmin::getActiveConfigurationSet() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const coil::Properties* set = m_configsets.hasKey(m_activeId.c_str());
    return set != nullptr ? *set : coil::Properties(m_activeId.c_str());
  }

  bool ConfigAdmin::setConfigurationSetValues(const coil::Properties& config_set)
  {
    const std::string& id = config_set.getName();
    if (id.empty())
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Merges into the tree, creating the set if needed; keys that config_set doesn't mention
    // survive.
    m_configsets.getNode(id) << config_set;
    m_changed = true;
    m_active = false;
    return true;
  }

  bool ConfigAdmin::addConfigurationSet(const coil::Properties& configuration_set)
  {
    const std::string& id = configuration_set.getName();
    if (id.empty())
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_configsets.hasKey(id.c_str()) != nullptr)
      return false;
    m_configsets.getNode(id) << configuration_set;
    // Remembered because removeConfigurationSet() deletes only sets that were added through this
    // method.
    m_addedSets.push_back(id);
    m_changed = true;
    m_active = false;
    return true;
  }

  bool ConfigAdmin::removeConfigurationSet(const char* config_id)
  {
    if (config_id == nullptr)
      return false;
    const std::string id(config_id);
    std::lock_guard<std::mutex> guard(m_lock);
    // The default set and the active one stay, so m_activeId isn't left naming a set deleted here.
    if (id == defaultSetId || id == m_activeId)
      return false;
    auto added = std::find(m_addedSets.begin(), m_addedSets.end(), id);
    if (added == m_addedSets.end())
      return false;
    // removeNode() detaches the node and leaves its deletion to the caller.
    delete m_configsets.removeNode(config_id);
    m_addedSets.erase(added);
    return true;
  }

  bool ConfigAdmin::activateConfigurationSet(const char* config_id)
  {
    // Ids starting with an underscore can't be activated. A refused id leaves the former active
    // set in force.
    if (config_id == nullptr || config_id[0] == '_')
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_configsets.hasKey(config_id) == nullptr)
      return false;
    m_activeId = config_id;
    m_active = true;
    // Set even when the same set is activated again, so the next update() reapplies its values.
    m_changed = true;
    return true;
  }
} // namespace RTC
