#include <coil/Task.h>

namespace coil
{
  namespace
  {
    // The task whose svc_run the current thread executes, if any.
    thread_local const Task* runningTask = nullptr;
  } // namespace

  Task::Task() : m_count(0) {}

  Task::~Task()
  {
    // Deliberately no join (see the class comment). Detaching releases the
    // handles of threads that have already ended.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (std::thread& thread : m_threads)
      thread.detach();
  }

  int Task::open(void* /*args*/)
  {
    return 0;
  }

  int Task::close(unsigned long /*flags*/)
  {
    return 0;
  }

  int Task::svc()
  {
    return 0;
  }

  void Task::activate()
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_count != 0)
      return;
    // The count is raised before the thread starts, so a thread that ends
    // at once cannot have its reset() overwritten by this call.
    m_count = 1;
    m_threads.emplace_back(&Task::svc_run, this);
  }

  int Task::wait()
  {
    if (!isOwnThread())
      joinStartedThreads();
    return 0;
  }

  bool Task::isOwnThread() const
  {
    return runningTask == this;
  }

  void Task::joinStartedThreads()
  {
    std::lock_guard<std::mutex> joinLock(m_joinMutex);
    std::vector<std::thread> started;
    {
      std::lock_guard<std::mutex> lock(m_stateMutex);
      started.swap(m_threads);
    }
    for (std::thread& thread : started)
      thread.join();
  }

  int Task::suspend()
  {
    return 0;
  }

  int Task::resume()
  {
    return 0;
  }

  void Task::reset()
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_count = 0;
  }

  void Task::finalize()
  {
    reset();
  }

  void* Task::svc_run(void* args)
  {
    Task* task = static_cast<Task*>(args);
    runningTask = task;
    task->svc();
    task->finalize(); // may delete the task: nothing touches it afterwards
    runningTask = nullptr;
    return nullptr;
  }
} // namespace coil
