// The host may name the service object.
void Hospedeiro() { Servidor().LogServidor("ok"); }
