// Configuration sets and the variables bound to their parameters.
#ifndef RTM_CONFIGADMIN_H
#define RTM_CONFIGADMIN_H

#include <coil/Properties.h>
#include <coil/stringutil.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  // One bound parameter: its name, its default text and the variable.
  class ConfigBase
  {
  public:
    ConfigBase(const char* name, const char* def_val);
    virtual ~ConfigBase();

    // Converts text into the variable; when that fails the default is
    // converted instead and false is returned.
    virtual bool update(const char* text) = 0;

    // Copies of the texts given at binding time.
    const std::string name;
    const std::string default_value;
  };

  template <typename VarType>
  class Config : public ConfigBase
  {
  public:
    typedef bool (*Converter)(VarType&, const char*);

    Config(const char* name, VarType& var, const char* def_val, Converter trans = coil::stringTo)
      : ConfigBase(name, def_val), m_var(var), m_trans(trans)
    {
    }

    bool update(const char* text) override
    {
      if ((*m_trans)(m_var, text))
        return true;
      (*m_trans)(m_var, default_value.c_str());
      return false;
    }

  private:
    VarType& m_var;
    Converter m_trans;
  };

  // Administers the configuration sets below one property node (a
  // component's "conf" node: every child is a set, every leaf of a set a
  // parameter value) and the variables bound to parameter names.
  //
  // State: the active set id (initially "default"), "active" (initially
  // true) and "changed" (initially false). Values reach bound variables only
  // through update(): update() applies the active set once after it was
  // changed and activated; update(set) applies a set at once.
  //
  // Thread safety: every member function takes the tree lock, which guards
  // the node, the bindings and the state. The lock may be shared with the
  // owner of the property tree the node belongs to (see the constructors),
  // so that the owner can read the whole tree consistently. Bound variables
  // are written under the lock, on the thread that calls update().
  class ConfigAdmin
  {
  public:
    // configsets is guarded by a lock of this object's own.
    explicit ConfigAdmin(coil::Properties& configsets);
    // configsets is part of a tree that treeLock guards; the caller keeps
    // both alive longer than this object.
    ConfigAdmin(coil::Properties& configsets, std::mutex& treeLock);
    ~ConfigAdmin();

    ConfigAdmin(const ConfigAdmin&) = delete;
    ConfigAdmin& operator=(const ConfigAdmin&) = delete;

    // Refuses a null name or default, a name bound already, and a default
    // that trans cannot convert. Otherwise the default is converted into
    // var at once and the binding recorded. The texts are copied.
    template <typename VarType>
    bool bindParameter(const char* param_name, VarType& var, const char* def_val,
                       bool (*trans)(VarType&, const char*) = coil::stringTo)
    {
      if (param_name == nullptr || def_val == nullptr || isExist(param_name))
        return false;
      if (!(*trans)(var, def_val))
        return false;
      return addBinding(
        std::unique_ptr<ConfigBase>(new Config<VarType>(param_name, var, def_val, trans)));
    }

    // Applies the active set if it changed and is active; clears "changed".
    void update();
    // Applies every bound parameter present in the set config_set.
    void update(const char* config_set);
    // Applies one parameter of one set.
    void update(const char* config_set, const char* config_param);

    bool isExist(const char* param_name) const;
    bool isChanged() const;
    bool isActive() const;
    std::string getActiveId() const;
    bool haveConfig(const char* config_id) const;

    // Copies: each set's root is named after its id.
    std::vector<coil::Properties> getConfigurationSets() const;
    // An empty set (root named config_id) if there is none of that id.
    coil::Properties getConfigurationSet(const char* config_id) const;
    coil::Properties getActiveConfigurationSet() const;

    // config_set's root name is the set id (empty: false). Its values are
    // merged into that set, which is created if missing. Sets "changed" and
    // clears "active".
    bool setConfigurationSetValues(const coil::Properties& config_set);
    // False for an empty id or an existing set; otherwise creates it.
    // Sets "changed" and clears "active".
    bool addConfigurationSet(const coil::Properties& configuration_set);
    // Only sets added by addConfigurationSet, and never the active one or
    // "default".
    bool removeConfigurationSet(const char* config_id);
    // False for null, ids starting with '_' and unknown ids; otherwise the
    // set becomes the active one and "active" and "changed" are set.
    bool activateConfigurationSet(const char* config_id);

  private:
    bool addBinding(std::unique_ptr<ConfigBase> param);
    void applySet(const coil::Properties& set);

    std::mutex m_ownLock;
    std::mutex& m_lock; // guards everything below; a leaf lock
    coil::Properties& m_configsets;
    std::vector<std::unique_ptr<ConfigBase>> m_params;
    std::vector<std::string> m_addedSets;
    std::string m_activeId;
    bool m_active;
    bool m_changed;
  };
} // namespace RTC

#endif // RTM_CONFIGADMIN_H
