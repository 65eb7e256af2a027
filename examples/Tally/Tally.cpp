/*
 * Runs a periodic cycle that sends a count, drains the InPort and asks a connected peer for its
 * sum. Incoming values reach m_sum through the data listener as they are written to the buffer,
 * not through the reads in onExecute. The listener, the servant m_tally0 and total() all use that
 * one atomic, so they need no lock between them.
 */
#include "Tally.h"

static const char* tally_spec[] = {"implementation_id",
                                   "Tally",
                                   "type_name",
                                   "Tally",
                                   "description",
                                   "Sums what arrives, offers the sum",
                                   "version",
                                   "1.0.0",
                                   "vendor",
                                   "example",
                                   "category",
                                   "Example",
                                   "activity_type",
                                   "PERIODIC",
                                   "kind",
                                   "DataFlowComponent",
                                   "max_instance",
                                   "1",
                                   "language",
                                   "C++",
                                   "lang_type",
                                   "compile",
                                   ""};

Tally::Tally(RTC::Manager* manager)
  : RTC::DataFlowComponentBase(manager), m_outValue(), m_outOut("out", m_outValue), m_inValue(),
    m_inIn("in", m_inValue), m_sum(0), m_tally0(m_sum), m_tallyPort("tally"), m_peerPort("peer"),
    m_count(0), m_peerTotal(-1)
{
}

Tally::~Tally() {}

long long Tally::peerTotal() const
{
  return m_peerTotal.load();
}

long long Tally::total() const
{
  return m_sum.load();
}

RTC::ReturnCode_t Tally::onInitialize()
{
  addInPort("in", m_inIn);
  addOutPort("out", m_outOut);
  m_inIn.addConnectorDataListener(RTC::ON_BUFFER_WRITE, new DataListener(m_sum));
  m_inIn.addConnectorListener(RTC::ON_CONNECT, new ConnListener("ON_CONNECT"));
  m_inIn.addConnectorListener(RTC::ON_DISCONNECT, new ConnListener("ON_DISCONNECT"));

  m_tallyPort.registerProvider("tally0", "Tally", m_tally0);
  addPort(m_tallyPort);
  m_peerPort.registerConsumer("peer0", "Tally", m_peer0);
  addPort(m_peerPort);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Tally::onActivated(RTC::UniqueId /*ec_id*/)
{
  // Each activation starts the output again at 1; m_sum and m_peerTotal carry on from before.
  m_count = 0;
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Tally::onExecute(RTC::UniqueId /*ec_id*/)
{
  // The increment comes first, so the values sent are 1, 2, 3 and so on, narrowed to the 32 bits
  // of CORBA::Long.
  m_outValue.data = static_cast<CORBA::Long>(++m_count);
  setTimestamp(m_outValue);
  m_outOut.write();
  // Only empties the buffer: the listener has already added these values, and adding them here
  // would count them twice.
  while (m_inIn.isNew())
    m_inIn.read();

  // The reference is nil while no provider is connected; m_peerTotal then keeps its last answer.
  if (!CORBA::is_nil(m_peer0._ptr()))
    {
      try
        {
          m_peerTotal.store(m_peer0->total());
        }
      catch (const CORBA::Exception& e)
        {
          // A failed call also leaves the last answer in place, and the cycle still returns
          // RTC_OK, so a lost peer does not put the component into its error state.
          std::cerr << "Tally: the peer's total() failed: " << e._name() << std::endl;
        }
    }
  return RTC::RTC_OK;
}

extern "C"
{
  void TallyInit(RTC::Manager* manager)
  {
    coil::Properties profile(tally_spec);
    manager->registerFactory(profile, RTC::Create<Tally>, RTC::Delete<Tally>);
  }
};
