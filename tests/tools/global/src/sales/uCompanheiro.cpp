// Listed, and still creates a companion without passing a context on.
void Companheiro() { auto e = platform::rpc::ServerModule::Create<TSMEvento>(); }
