-- Route segment of a stretch. Stands in for the company procedure: the segment of the
-- line whose ends hold the boarding and alighting stops between them (outbound
-- kilometres), as the CALL's result set (Origem, Destino); no row when none.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarRecurso_DS(
  IN pLinha_Codigo VARCHAR(10), IN pEmbarque_Codigo VARCHAR(10), IN pDesembarque_Codigo VARCHAR(10))
BEGIN
  SELECT so.Codigo AS Origem, sd.Codigo AS Destino
  FROM VRK.LinhaRecurso r
  JOIN VRK.Linha l ON l.Id = r.Linha_Id AND l.Codigo = pLinha_Codigo
  JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
  JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
  JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = l.Id
  JOIN VRK.LinhaKmTempo ko ON ko.ItinerarioLinhaRota_Id = ilr.Id AND ko.Sentido = '1'
  JOIN VRK.ComplementoRota co ON co.Id = ko.ComplementoRota_Id AND co.Seccionamento_Id = so.Id
  JOIN VRK.LinhaKmTempo kd ON kd.ItinerarioLinhaRota_Id = ilr.Id AND kd.Sentido = '1'
  JOIN VRK.ComplementoRota cd ON cd.Id = kd.ComplementoRota_Id AND cd.Seccionamento_Id = sd.Id
  JOIN VRK.Seccionamento se ON se.Codigo = pEmbarque_Codigo
  JOIN VRK.LinhaKmTempo ke ON ke.ItinerarioLinhaRota_Id = ilr.Id AND ke.Sentido = '1'
  JOIN VRK.ComplementoRota ce ON ce.Id = ke.ComplementoRota_Id AND ce.Seccionamento_Id = se.Id
  JOIN VRK.Seccionamento sa ON sa.Codigo = pDesembarque_Codigo
  JOIN VRK.LinhaKmTempo ka ON ka.ItinerarioLinhaRota_Id = ilr.Id AND ka.Sentido = '1'
  JOIN VRK.ComplementoRota ca ON ca.Id = ka.ComplementoRota_Id AND ca.Seccionamento_Id = sa.Id
  WHERE LEAST(ke.KmPercurso, ka.KmPercurso) >= ko.KmPercurso
    AND GREATEST(ke.KmPercurso, ka.KmPercurso) <= kd.KmPercurso
  ORDER BY r.Id LIMIT 1;
END //
DELIMITER ;
