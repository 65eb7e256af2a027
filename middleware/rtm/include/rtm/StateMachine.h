// Table-driven state machine whose actions are member functions of a listener.
#ifndef RTM_STATEMACHINE_H
#define RTM_STATEMACHINE_H

#include <coil/Guard.h>
#include <coil/Mutex.h>

#include <vector>

namespace RTC_Utils
{

  // The states a cycle works with: where the machine is, where it came from,
  // and where it has been asked to go (equal to curr when nothing is pending).
  template <class State>
  struct StateHolder
  {
    State curr;
    State prev;
    State next;
  };

  // States are small integral values (an enum) used as indices into five action
  // tables: entry, pre-do, do, post-do and exit. worker() runs one cycle:
  //
  //  - no transition pending (curr == next): pre-do, then do, then post-do of
  //    curr; a transition requested by one of them (goTo) stops the cycle before
  //    the next action, so it takes effect on the following cycle;
  //  - transition pending: exit of curr; if next still differs from curr, the
  //    transition action, then entry of next; then curr becomes next. An exit
  //    action that requests curr again (goTo(curr)) cancels the transition.
  //
  // prev is never changed by a cycle; only setStartState writes it. A derived
  // class may write the protected states itself, holding m_mutex.
  //
  // Thread model: the listener and the action tables are configured before the
  // machine is shared and are not guarded. The three states are guarded by
  // m_mutex; every read and write of them, from any thread, takes it. Actions
  // run without the lock, on the thread that calls worker(), so an action may
  // call goTo, getState and the other state accessors. worker() itself must not
  // run on two threads at once for one machine.
  template <class State, class Listener, class States = StateHolder<State>,
            class Callback = void (Listener::*)(const States&)>
  class StateMachine
  {
  public:
    // Five tables of num_of_state empty entries; no listener.
    explicit StateMachine(int num_of_state)
      : m_num(num_of_state < 0 ? 0 : num_of_state), m_listener(nullptr), m_entry(m_num),
        m_predo(m_num), m_do(m_num), m_postdo(m_num), m_exit(m_num), m_transit(), m_states()
    {
    }

    // Copies tables, listener and the three states (read under other's lock).
    // The listener still points at other's listener: an owner that copies its
    // machine along with itself re-points it with setListener(this).
    StateMachine(const StateMachine& other)
      : m_num(other.m_num), m_listener(other.m_listener), m_entry(other.m_entry),
        m_predo(other.m_predo), m_do(other.m_do), m_postdo(other.m_postdo), m_exit(other.m_exit),
        m_transit(other.m_transit), m_states(other.getStates())
    {
    }

    StateMachine& operator=(const StateMachine& other)
    {
      if (this == &other)
        return *this;
      const States states = other.getStates(); // never holds both locks
      m_num = other.m_num;
      m_listener = other.m_listener;
      m_entry = other.m_entry;
      m_predo = other.m_predo;
      m_do = other.m_do;
      m_postdo = other.m_postdo;
      m_exit = other.m_exit;
      m_transit = other.m_transit;
      setStartState(states);
      return *this;
    }

    virtual ~StateMachine() = default;

    // Puts call_back into every entry of every table.
    void setNOP(Callback call_back)
    {
      for (std::vector<Callback>* table : {&m_entry, &m_predo, &m_do, &m_postdo, &m_exit})
        {
          table->assign(m_num, call_back);
        }
    }

    void setListener(Listener* listener) { m_listener = listener; }

    // Each returns false (and changes nothing) for a state outside the tables.
    bool setEntryAction(State state, Callback call_back)
    {
      return setAction(m_entry, state, call_back);
    }
    bool setPreDoAction(State state, Callback call_back)
    {
      return setAction(m_predo, state, call_back);
    }
    bool setDoAction(State state, Callback call_back) { return setAction(m_do, state, call_back); }
    bool setPostDoAction(State state, Callback call_back)
    {
      return setAction(m_postdo, state, call_back);
    }
    bool setExitAction(State state, Callback call_back)
    {
      return setAction(m_exit, state, call_back);
    }

    // Called on every transition between the exit and the entry action, with
    // curr still the state being left and next the state being entered.
    bool setTransitionAction(Callback call_back)
    {
      m_transit = call_back;
      return true;
    }

    // Writes curr, prev and next under the lock.
    void setStartState(const States& states)
    {
      coil::Guard<coil::Mutex> guard(m_mutex);
      m_states = states;
    }

    States getStates() const
    {
      coil::Guard<coil::Mutex> guard(m_mutex);
      return m_states;
    }

    State getState() const
    {
      coil::Guard<coil::Mutex> guard(m_mutex);
      return m_states.curr;
    }

    bool isIn(State state) const
    {
      coil::Guard<coil::Mutex> guard(m_mutex);
      return m_states.curr == state;
    }

    // Requests a transition to state; it happens on a later worker() cycle.
    // Requesting the current state cancels a pending transition.
    void goTo(State state)
    {
      coil::Guard<coil::Mutex> guard(m_mutex);
      m_states.next = state;
    }

    // One cycle (see the class comment).
    void worker()
    {
      States states = getStates();
      if (states.curr == states.next)
        {
          invoke(m_predo, states.curr, states);
          if (transitionPending())
            return;
          invoke(m_do, states.curr, states);
          if (transitionPending())
            return;
          invoke(m_postdo, states.curr, states);
          return;
        }
      invoke(m_exit, states.curr, states);
      states = getStates();
      if (states.curr == states.next)
        return;
      if (m_transit && m_listener)
        (m_listener->*m_transit)(states);
      states.curr = states.next;
      invoke(m_entry, states.curr, states);
      coil::Guard<coil::Mutex> guard(m_mutex);
      m_states.curr = states.curr;
    }

  protected:
    bool inRange(State state) const
    {
      const int index = static_cast<int>(state);
      return index >= 0 && index < m_num;
    }

    bool setAction(std::vector<Callback>& table, State state, Callback call_back)
    {
      if (!inRange(state))
        return false;
      table[static_cast<int>(state)] = call_back;
      return true;
    }

    void invoke(const std::vector<Callback>& table, State state, const States& states)
    {
      if (!m_listener || !inRange(state))
        return;
      const Callback action = table[static_cast<int>(state)];
      if (action)
        (m_listener->*action)(states);
    }

    bool transitionPending() const
    {
      coil::Guard<coil::Mutex> guard(m_mutex);
      return m_states.curr != m_states.next;
    }

    int m_num;
    Listener* m_listener;
    std::vector<Callback> m_entry;
    std::vector<Callback> m_predo;
    std::vector<Callback> m_do;
    std::vector<Callback> m_postdo;
    std::vector<Callback> m_exit;
    Callback m_transit;
    States m_states;             // guarded by m_mutex
    mutable coil::Mutex m_mutex; // innermost lock: never held while an action runs
  };

} // namespace RTC_Utils

#endif // RTM_STATEMACHINE_H
