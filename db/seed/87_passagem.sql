-- Ticket issue demo data: a substitution exemption that waives the fine and the stretch,
-- and an authorised substitution of demo ticket 4001. Ids from 87000.
INSERT IGNORE INTO VRK.SubstituicaoIsencao (Id, Descricao, eMulta, eDiferenca, eTrecho) VALUES
  (87001, 'Isenção de multa e trecho', 1, 0, 1);
INSERT IGNORE INTO VRK.AutorizacaoSubstituicao (Id, Passagem_Id) VALUES (87001, 4001);
